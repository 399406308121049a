#pragma once
// Reads the programs' widgets as a screen reader does: a session bus and the
// accessibility bus of its own for one test, and the texts of a window's accessible
// tree in tree order (a label's text is its accessible name).
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "XDesktop.h"

namespace desktop {

class AtSpiReader {
public:
    explicit AtSpiReader(const XDesktop& desk);
    ~AtSpiReader();
    AtSpiReader(const AtSpiReader&) = delete;
    AtSpiReader& operator=(const AtSpiReader&) = delete;

    bool Ready() const { return ready_; }
    const std::string& Problem() const { return problem_; }
    // What a program started for this reader needs in its environment.
    std::vector<std::pair<std::string, std::string>> Environment() const;

    // The names in the accessible tree of the window titled with `title` (a prefix), in
    // tree order, hidden pages left out; empty when no such window is registered.
    std::vector<std::string> Texts(const std::string& title) const;

private:
    testsupport::TempFolder folder_{"atspi"};
    testsupport::ChildProcess session_;
    testsupport::ChildProcess launcher_;
    std::string sessionAddress_;
    bool ready_ = false;
    std::string problem_;
};

// The text after `caption` in `texts` (a value label beside its caption); none: empty.
std::string ValueAfter(const std::vector<std::string>& texts, const std::string& caption, int nth = 0);

}  // namespace desktop
