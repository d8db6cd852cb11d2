#pragma once

/* The only contract between the host program and the App library.
 *
 * The host loads App at run time, resolves TESSARO_APP_ENTRY and calls it once
 * with the process arguments. App creates every window; for each window's
 * engine, before its QML loads, App calls host->registerPlugins with a
 * registry of its own. The host decides the order of the plug-ins and App
 * decides what each one does on that engine. Plain C so that the two sides
 * can be built by different toolchains (the macOS bundle, say). */

#ifdef __cplusplus
extern "C" {
#endif

#define TESSARO_HOST_API_VERSION 1
#define TESSARO_APP_ENTRY "tessaro_app_main"

typedef struct TessaroPluginRegistry TessaroPluginRegistry;

struct TessaroPluginRegistry {
    /* App's per-window state; opaque to the host. */
    void* window;
    /* Registers the named plug-in with this window's engine. */
    void (*registerPlugin)(TessaroPluginRegistry* self, const char* pluginName);
};

typedef struct TessaroHost {
    int apiVersion;
    /* Minimum size of the main window's content area, in logical pixels. */
    int mainMinContentWidth;
    int mainMinContentHeight;
    /* Called for every new window's engine, main window and child windows alike. */
    void (*registerPlugins)(const struct TessaroHost* host, TessaroPluginRegistry* registry);
} TessaroHost;

/* Runs one window: the main window when argc is 0, a child window for
 * {"multi_window", id, descriptor}. Returns 0 when the window is up; the host
 * then runs the main loop. */
typedef int (*TessaroAppEntry)(const TessaroHost* host, int argc, const char* const* argv);

#ifdef __cplusplus
}
#endif
