/*
 * Maps a file extension to an image index and a type text through two hash tables built from
 * constant arrays. GetTables builds both on first use in a function-local static, whose
 * initialization C++ makes thread-safe, so every lookup can run before or without
 * CreateExtensionList. The image index is the key's position in kImageKeys, so "folder" is 0 and
 * ".zip" is 45. Each lookup lower-cases A-Z first, and ExtractFileExt supplies the key from a
 * name.
 */
#include "browser/file_types.h"

#include <array>
#include <mutex>
#include <unordered_map>

namespace zd {
namespace {

// Position in this list is the image index.
constexpr std::array<const char*, 46> kImageKeys = {
    "folder",  "shared_folder", "openfoldersharedicon",
    "root",    "file",          "file_public",
    "generic", ".avi",          ".bmp",
    ".doc",    ".eml",          ".exe",
    ".fla",    ".gif",          ".htm",
    ".html",   ".ini",          ".jpg",
    ".mdb",    ".mid",          ".mov",
    ".mp3",    ".mpeg",         ".mpg",
    ".nfo",    ".ogg",          ".pdf",
    ".png",    ".pps",          ".ppt",
    ".psd",    ".ra",           ".ram",
    ".rar",    ".rm",           ".rmvb",
    ".rtf",    ".swf",          ".tif",
    ".tiff",   ".txt",          ".wav",
    ".wma",    ".wmv",          ".xls",
    ".zip"};

struct TypeRow {
  const char* ext;
  const char* text;
};
// Only these twelve extensions have a type text; every other one, including those with an image,
// gets kDefaultTypeText.
constexpr TypeRow kTypeRows[] = {
    {".avi", "Video Clip"},        {".bmp", "Windows Bitmap"},      {".doc", "Document"},
    {".exe", "Program"},           {".gif", "GIF Image"},           {".htm", "HTML File"},
    {".html", "HTML File"},        {".ini", "Initialization File"}, {".jpg", "JPEG Image"},
    {".mp3", "MPEG Audio Stream"}, {".txt", "Text File"},           {".zip", "ZIP File"}};

struct Tables {
  std::unordered_map<std::string, int> image;
  std::unordered_map<std::string, std::string> type;
};

const Tables& GetTables() {
  static const Tables tables = [] {
    Tables t;
    for (size_t i = 0; i < kImageKeys.size(); ++i) t.image.emplace(kImageKeys[i], int(i));
    for (const auto& r : kTypeRows) t.type.emplace(r.ext, r.text);
    return t;
  }();
  return tables;
}

// Keys are compared without regard to the case of A-Z only; other bytes must match exactly.
std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

}  // namespace

// Only forces the static tables into existence; the lookups work the same without this call.
void CreateExtensionList() { (void)GetTables(); }

int FindImageByExt(std::string_view ext) {
  const auto& t = GetTables().image;
  auto it = t.find(LowerAscii(ext));
  // A name without an extension yields an empty key, which no entry holds, so it also falls back
  // to kImageFile.
  return it == t.end() ? kImageFile : it->second;
}

std::string FindTypeByExt(std::string_view ext) {
  const auto& t = GetTables().type;
  auto it = t.find(LowerAscii(ext));
  return it == t.end() ? std::string(kDefaultTypeText) : it->second;
}

std::string ExtractFileExt(std::string_view name) {
  // Searching for the separators too keeps a dot in a folder part from counting: "dir.v2/readme"
  // finds "/" last and gives "", while "a.tar.gz" gives ".gz".
  size_t pos = name.find_last_of("./\\:");
  if (pos == std::string_view::npos || name[pos] != '.') return {};
  return std::string(name.substr(pos));
}

}  // namespace zd
