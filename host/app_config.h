#pragma once
// The application configuration: fixed product values, the main window, the content policy,
// the window permissions and the embedded assets. Built once at start-up, on a thread with an
// 8 MiB stack, before any window exists.
#include <string>

#include "bridge/dispatcher.h"
#include "common/config.h"
#include "page/asset_table.h"

namespace kavel::host {

using page::AssetBundle;

inline constexpr const char* kProductName = "Kavel";
inline constexpr const char* kVersion = "0.1.0";
inline constexpr const char* kIdentifier = "com.kavel.app";
inline constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/131.0.0.0 Safari/537.36";
inline constexpr const char* kAssetScheme = "app";
inline constexpr const char* kEntryUrl = "app://kavel/";
inline constexpr const char* kDevUrl = "http://127.0.0.1:4100/";

struct WindowConfig {
  std::string label = "main";
  std::string title = "Kavel";
  int width = 1024;
  int height = 768;
  int minWidth = 400;
  int minHeight = 600;
  std::string userAgent = kUserAgent;
};

struct AppConfig {
  WindowConfig mainWindow;
  DeploymentConfig deployment;
  std::string basePolicy;  // checked once here so a missing origin stops the start-up
  WindowPermissions permissions = WindowPermissions::hostDefaults();
  const AssetBundle* assets = nullptr;
  std::string startUrl = kEntryUrl;
};

// Throws (kavel::Error) when the deployment configuration is unusable or the entry page is
// missing from the assets.
AppConfig buildAppConfig(const AssetBundle& assets, bool devUrl);

// Runs buildAppConfig on a thread with an 8 MiB stack and waits for it. Aborts with "unable
// to create thread with 8MiB stack" when that thread cannot be made; on a configuration
// failure prints one line to stderr and exits with status 101.
AppConfig buildAppConfigOnLargeStack(const AssetBundle& assets, bool devUrl);

}  // namespace kavel::host
