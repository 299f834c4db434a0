#pragma once
// File types: the icon index and the type text shown for a file, chosen by its extension.
// The two tables are built once (CreateExtensionList) and only read afterwards, so any thread
// may look them up. The lookups build the tables themselves when nobody has done it yet.
#include <string>
#include <string_view>

namespace zd {

// Fixed indexes of the shared image list.
inline constexpr int kImageFolder = 0;
inline constexpr int kImageSharedFolder = 1;
inline constexpr int kImageOpenSharedFolder = 2;
inline constexpr int kImageRoot = 3;
inline constexpr int kImageFile = 4;
inline constexpr int kImageFilePublic = 5;
inline constexpr int kImageGeneric = 6;
inline constexpr int kImageFirstExtension = 7;  // ".avi"
inline constexpr int kImageLastExtension = 45;  // ".zip"
inline constexpr int kImageUploadState46 = 46;  // upload list status pictures
inline constexpr int kImageUploadState47 = 47;
inline constexpr int kImageCheckMark = 48;  // green check mark: entry done
inline constexpr int kImageRedCross = 49;   // delete column; failed upload entry
inline constexpr int kImageArrowDown = 50;  // sorted column, descending
inline constexpr int kImageArrowUp = 51;    // sorted column, ascending
inline constexpr int kImagePencil = 52;     // rename column
inline constexpr int kImageCount = 53;

inline constexpr const char* kFolderTypeText = "File Folder";
inline constexpr const char* kDefaultTypeText = "File";

// Builds both tables. Idempotent and thread-safe; calling it is optional.
void CreateExtensionList();

// Image index for an extension (dot included, any letter case); 4 ("file") when unknown.
int FindImageByExt(std::string_view ext);
// Type text for an extension (dot included, any letter case); "File" when unknown.
std::string FindTypeByExt(std::string_view ext);

// The extension of a name or local path: from its last "." to the end, dot included, when that
// dot stands after the last "/", "\" and ":"; otherwise empty. "name." gives ".".
std::string ExtractFileExt(std::string_view name);

}  // namespace zd
