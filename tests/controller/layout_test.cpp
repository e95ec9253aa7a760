// The proportional layout of the window's gadgets.
#include <gtest/gtest.h>

#include "layout.h"

namespace {

TEST(LayoutTest, EdgesFollowTheClientAreaWithFractionsDroppedEdgeByEdge) {
    struct Case {
        const char* name;
        TGadget gadget;
        int width;
        int height;
        TRect expected;
    };
    const Case cases[] = {
        {"unchanged", TGadget::shareFrame, 300, 260, {10, 100, 150, 20}},
        {"doubled", TGadget::removeWorkerButton, 600, 520, {310, 460, 270, 40}},
        {"halved tab strip", TGadget::workerTabs, 150, 130, {5, 5, 140, 12}},
        // 150 x 155 / 300 = 77.5 and 150 x 290 / 300 = 145: the width is the
        // difference of the truncated edges, not half of 135.
        {"halved odd edge", TGadget::removeWorkerButton, 150, 130, {77, 115, 68, 10}},
        {"wider only", TGadget::workerTabs, 450, 260, {15, 10, 420, 25}},
        {"collapsed area counts as 1 x 1", TGadget::progressBar, 0, -5, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GadgetRect(c.gadget, c.width, c.height), c.expected) << c.name;
    }
}

TEST(LayoutTest, ARectangleInsideAnotherParentKeepsItsProportions) {
    // The share bar at x 50, width 24 in a frame of 150 x 20, after the frame
    // has grown to 300 x 40 and shrunk to 75 x 10.
    EXPECT_EQ(ProportionalRect({50, 0, 24, 20}, 150, 20, 300, 40), (TRect{100, 0, 48, 40}));
    EXPECT_EQ(ProportionalRect({50, 0, 24, 20}, 150, 20, 75, 10), (TRect{25, 0, 12, 10}));
    // A negative width stays negative; the window shows it as 0.
    EXPECT_EQ(ProportionalRect({80, 0, -5, 20}, 150, 20, 300, 40), (TRect{160, 0, -10, 40}));
}

}  // namespace
