// Where the gadgets of the main window stand, and how they follow a resize.
#pragma once

#include <array>

// The window's gadgets, in the order in which the window creates them. The
// four labels have no name of their own.
enum class TGadget {
    workerTabs,
    initialLabel,
    initialField,
    finalLabel,
    finalField,
    shareFrame,
    startButton,
    stopButton,
    progressBar,
    currentPathLabel,
    currentPathField,
    perfectsLabel,
    perfectsField,
    addWorkerButton,
    removeWorkerButton,
};
inline constexpr int kGadgetCount = 15;

struct TRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const TRect&, const TRect&) = default;
};

// The client area that the window is created with.
inline constexpr int kClientWidth = 300;
inline constexpr int kClientHeight = 260;

// Each gadget's rectangle in the client area at creation, by TGadget.
inline constexpr std::array<TRect, kGadgetCount> kGadgetRects{{
    {10, 10, 280, 25},   // workerTabs
    {10, 40, 70, 20},    // "initial:"
    {90, 40, 200, 20},   // initialField
    {10, 70, 70, 20},    // "final:"
    {90, 70, 200, 20},   // finalField
    {10, 100, 150, 20},  // shareFrame
    {170, 100, 50, 20},  // startButton
    {240, 100, 50, 20},  // stopButton
    {10, 130, 280, 20},  // progressBar
    {10, 160, 70, 20},   // "current path: "
    {90, 160, 200, 20},  // currentPathField
    {10, 190, 70, 20},   // "# perfects: "
    {90, 190, 200, 20},  // perfectsField
    {10, 230, 135, 20},  // addWorkerButton
    {155, 230, 135, 20}, // removeWorkerButton
}};

inline constexpr TRect CreationRect(TGadget gadget) { return kGadgetRects[static_cast<int>(gadget)]; }

// A rectangle that keeps its proportions to its parent: it was `rect` when
// the parent's client area was `baseWidth` x `baseHeight`, and each of its
// four edges moves in proportion when that area becomes `width` x `height`
// (each taken as at least 1). Edges are integer quotients with the fraction
// dropped, so width and height are differences of rounded edges.
TRect ProportionalRect(const TRect& rect, int baseWidth, int baseHeight, int width, int height);

// A gadget's rectangle when the window's client area is width x height.
TRect GadgetRect(TGadget gadget, int width, int height);
