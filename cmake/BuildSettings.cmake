# Build settings: where the messaging server and the outside services live.
# Defaults use reserved ".example" names; a settings file in the app's config
# folder overrides everything but the API host (see ServiceSettings).
set(TESSARO_API_HOST "im.tessaro.example" CACHE STRING "Host of the messaging server")
set(TESSARO_WEB_DOMAIN "www.tessaro.example" CACHE STRING "Product web domain (official links)")
set(TESSARO_BLOCKED_WORDS "" CACHE STRING "Semicolon list of words that block a link")
set(TESSARO_COUNTRY_LOOKUP_URLS
    "https://geo1.example/json;https://geo2.example/json;https://geo3.example/json"
    CACHE STRING "Semicolon list of the three country-lookup addresses")
set(TESSARO_STT_ENDPOINT "https://speech.example/v1/transcribe" CACHE STRING
    "Speech-to-text endpoint (its token is a run-time setting only)")
set(TESSARO_MELODECK_ORIGIN "https://music.example" CACHE STRING "Music service origin")
set(TESSARO_MAPS_ORIGIN "https://www.google.com" CACHE STRING
    "Origin of the map web search that location messages open")
set(TESSARO_STUN_SERVERS "" CACHE STRING "Semicolon list of STUN servers")
# The twelve news feeds as "key=address", semicolon-separated, in the digest's order.
set(TESSARO_NEWS_FEED_URLS
    "ithome=https://ithome.news.example/rss/;sspai=https://sspai.news.example/feed;ifanr=https://ifanr.news.example/feed;geekpark=https://geekpark.news.example/rss;tmtpost=https://tmtpost.news.example/rss.xml;jiemian=https://feed.jiemian.news.example/index.php?m=article&a=rss;solidot=https://solidot.news.example/index.rss;cnbeta=https://cnbeta.news.example/backend.php;qbitai=https://qbitai.news.example/feed;infoq=https://infoq.news.example/feed;appinn=https://appinn.news.example/feed/;xinghua=https://xinghua.sites.example/rss.xml"
    CACHE STRING "Semicolon list of key=address of the news feeds")
# Empty in tests and CI: no test may reach a public STUN host.
set(TESSARO_STUN_SERVERS "" CACHE STRING
    "Semicolon list of the public STUN URLs that head every call's ICE list")
set(TESSARO_STUN_FALLBACK "" CACHE STRING
    "STUN URL a call uses when the site configures none")

# The build number is the fourth part of the project version (0 when absent).
if(PROJECT_VERSION_TWEAK STREQUAL "")
    set(TESSARO_BUILD_NUMBER 0)
else()
    set(TESSARO_BUILD_NUMBER ${PROJECT_VERSION_TWEAK})
endif()

configure_file(${CMAKE_SOURCE_DIR}/src/app/core/config/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
