#pragma once
// A browser view for engine tests that records what the browser shows: the list, the sort
// marks, the space bar and the size limit, and every other call as an event text in order.
#include <string>
#include <utility>
#include <vector>

#include "browser/browser_view.h"

namespace zd::test {

class RecordingBrowserView final : public BrowserView {
 public:
  bool ListEnabled() override { return listEnabled; }
  void ButtonEnabled(bool v) override { events.push_back(v ? "enable" : "disable"); }
  void OnlyExitEnabled() override { events.push_back("only exit"); }
  void LinkVisible(bool v) override { events.push_back(v ? "link" : "no link"); }
  void ShowList(const std::vector<ListEntry>& e) override {
    list = e;
    events.push_back("list " + std::to_string(e.size()));
  }
  void SortHeader(int column, int image) override { header = {column, image}; }
  void SortMenuChecked(int item) override { menu = item; }
  void TreeRebuilt(const FolderTree&) override { events.push_back("tree"); }
  void TreeNodeAdded(const TreeNode* n) override { events.push_back("node " + n->caption); }
  void SelectNode(const TreeNode* n) override { events.push_back("select " + n->caption); }
  void ExpandNode(const TreeNode* n) override { events.push_back("expand " + n->caption); }
  void ShowSpaceBar(const SpaceBarState& s) override { bar = s; }
  void ShowSizeLimit(const std::string& c) override { sizeLimit = c; }
  void Terminate() override { events.push_back("terminate"); }

  std::vector<std::string> Captions() const {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.caption);
    return out;
  }

  bool listEnabled = true;
  std::vector<std::string> events;
  std::vector<ListEntry> list;
  std::pair<int, int> header{-1, -1};
  int menu = 0;
  SpaceBarState bar;
  std::string sizeLimit;
};

}  // namespace zd::test
