#include "features/chat_input/emoji_catalog.h"

#include "core/util/emoji_text.h"

namespace tessaro {

namespace {

// Codes: code points in lower-case hexadecimal joined by "-", no variation
// selector added.
// common: smiling, laughing, winking, kissing, playful, thinking and cross faces
const char* const k_common[] = {
    "1f600", "1f62c", "1f601", "1f602", "1f923", "1f973", "1f603", "1f604", "1f605",
    "1f606", "1f607", "1f609", "1f60a", "1f642", "1f643", "263a", "1f60b", "1f60c", "1f60d",
    "1f970", "1f618", "1f617", "1f619", "1f61a", "1f61c", "1f92a", "1f61d", "1f61b",
    "1f911", "1f60e", "1f913", "1f9d0", "1f920", "1f917", "1f92d", "1f92b", "1f914",
    "1f910", "1f928", "1f610", "1f611", "1f636", "1f60f", "1f612", "1f644", "1f62e",
    "1f62f", "1f632", "1f633", "1f97a", "1f921", "1f929", "1f925", "1fae2", "1f624",
    "1f620", "1f621", "1f92c", "1f61e", "1f614", "1f61f", "1f615", "1f641", "1f623",
    "1f616", "2639",
};

// smileys: tired, crying, frightened and ill faces, cat faces, monsters, skulls
const char* const k_smileys[] = {
    "1f971", "1f972", "1f976", "1f97a", "1f978", "1fae8", "1f62a", "1f634", "1f62b",
    "1f629", "1f622", "1f62d", "1f625", "1f613", "1f630", "1f628", "1f631", "1f627",
    "1f626", "1f637", "1f912", "1f915", "1f922", "1f92e", "1f927", "1f975", "1f974",
    "1f635", "1f92f", "1f60d", "1f970", "1f921", "1f63a", "1f638", "1f639", "1f63b",
    "1f63c", "1f63d", "1f640", "1f63f", "1f63e", "1f608", "1f47f", "1f479", "1f47a",
    "1f47b", "1f480", "2620",
};

// gestures: hands and gestures, body parts, people
const char* const k_gestures[] = {
    "1f44b", "1f91a", "1f590", "270b", "1f596", "1f44c", "1f90c", "1f90f", "270c", "1f91e",
    "1f91f", "1f918", "1f919", "1f448", "1f449", "1f446", "1f595", "1f447", "261d", "1f44d",
    "1f44e", "270a", "1f44a", "1f91b", "1f91c", "1f44f", "1f64c", "1f450", "1f932", "1f91d",
    "1f64f", "270d", "1f485", "1f933", "1f4aa", "1f9b5", "1f9b6", "1f442", "1f443", "1f9e0",
    "1f440", "1f445", "1f444", "1f476", "1f9d2", "1f466", "1f467", "1f9d1", "1f468",
    "1f469", "1f474", "1f930",
};

// animals: animals and insects, then flowers, sky, fire, water and lightning
const char* const k_animals[] = {
    "1f436", "1f431", "1f42d", "1f439", "1f430", "1f98a", "1f43b", "1f43c", "1f428",
    "1f42f", "1f981", "1f42e", "1f437", "1f438", "1f435", "1f648", "1f649", "1f64a",
    "1f412", "1f414", "1f427", "1f426", "1f424", "1f986", "1f985", "1f989", "1f987",
    "1f43a", "1f417", "1f434", "1f984", "1f41d", "1f41b", "1f98b", "1f40c", "1f41e",
    "1f41c", "1f422", "1f40d", "1f98e", "1f419", "1f991", "1f980", "1f420", "1f42c",
    "1f433", "1f988", "1f418", "1f992", "1f340", "1f339", "1f33b", "1f337", "1f338", "2600",
    "1f319", "2b50", "1f308", "1f525", "1f4a7", "26a1",
};

// food: fruit, vegetables, dishes, sweets, then drinks
const char* const k_food[] = {
    "1f34e", "1f34f", "1f350", "1f34a", "1f34b", "1f34c", "1f349", "1f347", "1f353",
    "1f348", "1f352", "1f351", "1f96d", "1f34d", "1f965", "1f95d", "1f345", "1f346",
    "1f951", "1f966", "1f952", "1f336", "1f33d", "1f955", "1f954", "1f35e", "1f950",
    "1f9c0", "1f95a", "1f373", "1f953", "1f969", "1f357", "1f356", "1f354", "1f35f",
    "1f355", "1f32d", "1f96a", "1f32e", "1f35c", "1f363", "1f371", "1f35a", "1f95f",
    "1f366", "1f370", "1f382", "1f36b", "1f36c", "1f36d", "1f369", "1f36a", "2615", "1f375",
    "1f37a", "1f377", "1f964", "1f9cb",
};

// activity: ball games and sports, medals, performing arts, music, games
const char* const k_activity[] = {
    "26bd", "1f3c0", "1f3c8", "26be", "1f94e", "1f3be", "1f3d0", "1f3c9", "1f94f", "1f3b1",
    "1f3d3", "1f3f8", "1f3d2", "1f3d1", "1f3cf", "26f3", "1f3f9", "1f3a3", "1f94a", "1f94b",
    "1f3bd", "1f6f9", "26f8", "1f3bf", "1f3c2", "1f3cb", "1f3c4", "1f3ca", "1f6b4", "1f3c6",
    "1f947", "1f948", "1f949", "1f3c5", "1f396", "1f3ab", "1f3ad", "1f3a8", "1f3ac",
    "1f3a4", "1f3a7", "1f3bc", "1f3b9", "1f941", "1f3b7", "1f3ba", "1f3b8", "1f3bb",
    "1f3b2", "265f", "1f3af", "1f3b3", "1f3ae", "1f9e9",
};

// travel: vehicles, trains, aircraft, boats, landmarks, buildings, globes, then weather
const char* const k_travel[] = {
    "1f697", "1f695", "1f699", "1f68c", "1f68e", "1f693", "1f691", "1f692", "1f690",
    "1f69a", "1f69b", "1f69c", "1f6b2", "1f6f5", "1f3cd", "1f6a8", "1f694", "1f68d",
    "1f698", "1f696", "1f6a1", "1f683", "1f684", "1f685", "1f686", "1f687", "1f689", "2708",
    "1f6eb", "1f6ec", "1f681", "1f680", "1f6f8", "26f5", "1f6a4", "1f6a2", "2693", "1f5fc",
    "1f5fd", "1f5fb", "1f3f0", "1f3ef", "1f3df", "1f3e0", "1f3e2", "1f3e5", "1f3eb", "26ea",
    "1f5fa", "1f30d", "1f30f", "2601", "26c5", "1f327", "26c8", "1f329", "2744", "1f32a",
    "1f324",
};

// objects: devices, household items, medicine and science, money, tools, office, locks, bells
const char* const k_objects[] = {
    "1f4f1", "1f4f2", "1f4bb", "2328", "1f5a5", "1f5a8", "1f5b1", "1f4bd", "1f4be", "1f4bf",
    "1f4f7", "1f4f9", "1f3a5", "1f4fa", "1f4fb", "23f0", "231a", "1f4a1", "1f526", "1f56f",
    "1f6cb", "1f6cf", "1f6bf", "1f9f9", "1f9fa", "1f9fb", "1f9fc", "1f48a", "1f489",
    "1f321", "1f52c", "1f52d", "1f4b0", "1f4b4", "1f4b5", "1f4b3", "1f48e", "1f527",
    "1f528", "1f6e0", "1f529", "2699", "1f4ce", "1f4cc", "1f4dd", "270f", "1f4da", "1f4d6",
    "1f4c5", "1f4c8", "1f4e6", "2702", "1f4ee", "2709", "1f512", "1f513", "1f511", "1f5dd",
    "1f6aa", "1f381", "1f514",
};

// symbols: hearts, stars and sparkles, punctuation, signs, comic symbols, arrows
const char* const k_symbols[] = {
    "2764", "1f494", "1f495", "1f496", "1f497", "1f498", "1f49d", "1f49e", "1f493", "1f49f",
    "1f9e1", "1f49b", "1f49a", "1f499", "1f49c", "1f5a4", "2b50", "1f31f", "2728", "1f4ab",
    "2757", "2753", "2755", "2754", "203c", "2049", "1f4af", "1f4a2", "1f4a5", "1f4a6",
    "1f4a8", "1f4a4", "1f4ac", "1f4ad", "2705", "274c", "26a0", "1f6ab", "27a1", "2b05",
    "2b06", "2b07", "1f504", "1f7f0",
};

// flags: CN HK MO TW JP KR SG US GB CA AU DE FR IT ES RU IN BR TH MY PH VN ID AE SA NL CH SE NO PT UA PL GR TR AR MX NZ ZA EG UN
const char* const k_flags[] = {
    "1f1e8-1f1f3", "1f1ed-1f1f0", "1f1f2-1f1f4", "1f1f9-1f1fc", "1f1ef-1f1f5",
    "1f1f0-1f1f7", "1f1f8-1f1ec", "1f1fa-1f1f8", "1f1ec-1f1e7", "1f1e8-1f1e6",
    "1f1e6-1f1fa", "1f1e9-1f1ea", "1f1eb-1f1f7", "1f1ee-1f1f9", "1f1ea-1f1f8",
    "1f1f7-1f1fa", "1f1ee-1f1f3", "1f1e7-1f1f7", "1f1f9-1f1ed", "1f1f2-1f1fe",
    "1f1f5-1f1ed", "1f1fb-1f1f3", "1f1ee-1f1e9", "1f1e6-1f1ea", "1f1f8-1f1e6",
    "1f1f3-1f1f1", "1f1e8-1f1ed", "1f1f8-1f1ea", "1f1f3-1f1f4", "1f1f5-1f1f9",
    "1f1fa-1f1e6", "1f1f5-1f1f1", "1f1ec-1f1f7", "1f1f9-1f1f7", "1f1e6-1f1f7",
    "1f1f2-1f1fd", "1f1f3-1f1ff", "1f1ff-1f1e6", "1f1ea-1f1ec", "1f1fa-1f1f3",
};

template <std::size_t N>
EmojiCategory category(QStringView key, QStringView icon, QStringView labelKey,
                       const char* const (&codes)[N])
{
    EmojiCategory c;
    c.key = key.toString();
    c.icon = emojiCharOf(icon).value_or(QString());
    c.labelKey = labelKey.toString();
    c.codes.reserve(qsizetype(N));
    for (const char* code : codes)
        c.codes.append(QLatin1String(code));
    return c;
}

} // namespace

const QList<EmojiCategory>& emojiCategories()
{
    // Immutable data shared by every window.
    static const QList<EmojiCategory> categories{
        category(u"common", u"1f600", u"chat.emojiCommon", k_common),
        category(u"smileys", u"1f62d", u"chat.emojiSmileys", k_smileys),
        category(u"gestures", u"1f44d", u"chat.emojiGestures", k_gestures),
        category(u"animals", u"1f43c", u"chat.emojiAnimals", k_animals),
        category(u"food", u"1f354", u"chat.emojiFood", k_food),
        category(u"activity", u"26bd", u"chat.emojiActivity", k_activity),
        category(u"travel", u"2708-fe0f", u"chat.emojiTravel", k_travel),
        category(u"objects", u"1f4a1", u"chat.emojiObjects", k_objects),
        category(u"symbols", u"2764-fe0f", u"chat.emojiSymbols", k_symbols),
        category(u"flags", u"1f1e8-1f1f3", u"chat.emojiFlags", k_flags),
    };
    return categories;
}

} // namespace tessaro
