#include "core/i18n/app_i18n.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTest>

using namespace tessaro;

// A view that reads a text through the window's AppI18n must show the new
// language as soon as the table changes, without being rebuilt.
class TestQmlBinding : public QObject {
    Q_OBJECT
private slots:
    void bindingFollowsTheLanguage()
    {
        AppI18n i18n;
        i18n.load(QStringLiteral("en"));
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("i18n"), &i18n);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\n"
                          "Text { text: i18n.revision, i18n.text(\"common.cancel\") }\n",
                          QUrl());
        std::unique_ptr<QObject> text(component.create());
        QVERIFY2(text, qPrintable(component.errorString()));
        const QString english = text->property("text").toString();
        QCOMPARE(english, i18n.t(QStringLiteral("common.cancel"), {}));

        i18n.load(QStringLiteral("de"));
        const QString german = text->property("text").toString();
        QCOMPARE(german, i18n.t(QStringLiteral("common.cancel"), {}));
        QVERIFY(german != english);
    }
};

QTEST_MAIN(TestQmlBinding)
#include "tst_qml_binding.moc"
