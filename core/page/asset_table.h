#pragma once
// The front end's build output as stored inside the executable: every file Brotli-compressed,
// with its content type. The table is generated at build time by tools/embed_assets.cpp.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kavel::page {

struct EmbeddedAsset {
  std::string_view path;  // relative to the build output, '/'-separated, no leading '/'
  std::string_view contentType;
  const unsigned char* data;  // Brotli stream
  std::size_t size;
  std::size_t originalSize;
};

struct AssetBundle {
  std::vector<EmbeddedAsset> assets;  // sorted by path
  // Content-policy sources for the inline elements of the entry page "index.html".
  std::vector<std::string> entryScriptHashes;
  std::vector<std::string> entryStyleHashes;
};

// Defined by the generated table linked into the program.
const AssetBundle& embeddedAssets();

}  // namespace kavel::page
