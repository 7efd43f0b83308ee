// Scripts for the Open File dialog in headless tests.  A run stops, and
// leaves a dialog where it stands, whenever the key queue runs dry; so each
// dialog session is queued whole, and looks at the screen in the middle of
// one are made from the idle hook between stages.
#ifndef BOOTPAD_TEST_DIALOG_SCRIPT_H
#define BOOTPAD_TEST_DIALOG_SCRIPT_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/host/headless/headless.h"
#include "support/keys.h"

namespace dialogscript {

using Keys = std::vector<uint16_t>;

inline Keys typed(const std::string &text) {
    Keys out;
    for (char c : text) out.push_back(keys::ch(c));
    return out;
}
inline Keys repeated(uint16_t key, int times) { return Keys((size_t)times, key); }
inline Keys operator+(Keys a, const Keys &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// F3 with the field emptied.
inline Keys openEmpty() { return Keys{keys::F3} + repeated(keys::BACKSPACE, 81); }

// Queues the keys and runs until the program waits for more.
inline void send(const Keys &keys) {
    for (uint16_t k : keys) headless::pushKey(k);
    headless::run();
}

// Keys, then a look at the screen once they are used up.
struct Stage {
    Keys keys;
    std::function<void()> check;
};

// Runs the stages in one go, each check made when its keys are used up.
inline void play(const std::vector<Stage> &stages) {
    size_t next = 0;
    for (uint16_t k : stages[0].keys) headless::pushKey(k);
    headless::onIdle([&]() {
        SCOPED_TRACE("stage " + std::to_string(next + 1));
        if (stages[next].check) stages[next].check();
        if (++next == stages.size()) return false;
        for (uint16_t k : stages[next].keys) headless::pushKey(k);
        return true;
    });
    headless::run();
    headless::onIdle(nullptr);
    // The last keys may leave the program with nothing to poll for.
    if (next + 1 == stages.size() && headless::pendingKeys() == 0) {
        SCOPED_TRACE("last stage");
        if (stages[next].check) stages[next].check();
        next++;
    }
    EXPECT_EQ(next, stages.size()) << "the run ended before every stage was checked";
}

}  // namespace dialogscript

#endif
