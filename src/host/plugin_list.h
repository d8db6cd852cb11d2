#pragma once

// The platform plug-ins, in the order every window's engine registers them.
inline constexpr const char* kTessaroPlugins[] = {
    "background_audio",    // background audio and system media session
    "audio_session",       // audio session configuration
    "multi_window",        // child windows and the channels between windows
    "file_picker",
    "file_selector",       // open and save panels
    "push_core",
    "push_messaging",
    "image_compress",
    "local_notifications",
    "webrtc",
    "gallery_saver",       // saving pictures and videos to the gallery
    "audio_player",
    "barcode_scanner",
    "audio_recorder",
    "preferences",         // key-value preferences
    "sqlite",
    "url_launcher",
    "video_player",
    "webview",
};
