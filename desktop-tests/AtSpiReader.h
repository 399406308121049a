#pragma once
// Reads the programs' widgets as a screen reader does: a session bus and the
// accessibility bus of its own for one test, and a process's accessible tree read over
// AT-SPI by atspi-tree.py (Debian's python3-pyatspi), one reader for every test.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "desktop/XDesktop.h"

namespace desktop {

// One object of an accessible tree, as a screen reader sees it.
struct AccessibleNode {
    int depth = 0;  // the application is 0, its windows 1
    std::string role, name, description, value;
    std::set<std::string> states;  // focusable, focused, showing, visible, enabled, active
    bool Has(const std::string& state) const { return states.count(state) != 0; }
};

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

    // The accessible tree of process `pid` (every process on the bus for 0), depth first;
    // empty when it is not on the bus within a few seconds.
    std::vector<AccessibleNode> Tree(int pid) const;
    // The texts of the window titled with `title` (a prefix) in tree order, hidden pages
    // left out: each object's name, a value label's value (its description); empty when
    // no such window is registered.
    std::vector<std::string> Texts(const std::string& title) const;

private:
    const XDesktop& desk_;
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
