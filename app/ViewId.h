// The work screens the root view switches between, by id. main() registers
// a constructor for each; screens ask for one with selectWorkView. The
// numbers are the switching order: a push comes from the left when the new
// id is smaller than the old one.
#pragma once

enum class ViewId : int {
    None = 0,           // no screen shown yet
    Home = 1,           // photo intake (TitleView)
    PairAlignment = 2,  // stereo pair alignment (CalibView)
    ManualPainting = 3, // depth painting (FreeEditDepthView)
    SmartSelection = 4, // stroke selection (AdvEditDepthView)
    Effect = 5,         // the depth-of-field result (EffectView)
};
