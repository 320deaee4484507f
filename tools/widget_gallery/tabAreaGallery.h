#pragma once
// The tab area with three panes (Input with an image-pair tree, Process,
// Output), for reviewers.

#include "galleryParts.h"

class FluxaTree;
class TabAreaWidget;

class TabAreaGallery : public GalleryWindow {
public:
    TabAreaGallery();
    void prepareShot() override;

private:
    TabAreaWidget* area_ = nullptr;
    FluxaTree* tree_ = nullptr;
};
