#pragma once
// Icons read from PNG files are decoded when first drawn, at the size drawn,
// instead of when they are made: most of the window's pictures belong to
// widgets not yet shown, and a 128 px file decoded for a 20 px button is
// wasted work at start-up.

// From then on every QIcon made from a ".png" file (the forms' icons
// included) decodes on first use. Call before the first such icon.
void installLazyIcons();
