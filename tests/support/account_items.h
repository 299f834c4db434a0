#pragma once
// Files and folders of an account as the service answers them, for tests that fill the folder
// tree or the item list.
#include <cstdint>
#include <string>

#include "service/desktop_app.h"

namespace zd::test {

inline const std::string kItemDate = "2024-03-04T05:06:07Z";

// A file or folder below `parent` (-1: the top level), dated kItemDate.
inline AccountItem Item(int64_t id, int64_t parent, const std::string& name, bool dir,
                        int64_t size = 0) {
  AccountItem a;
  a.id = id;
  a.parentId = parent;
  a.name = name;
  a.directory = dir;
  a.size = size;
  a.date = kItemDate;
  return a;
}

inline AccountItem Folder(int64_t id, int64_t parent, const std::string& name) {
  return Item(id, parent, name, true);
}

}  // namespace zd::test
