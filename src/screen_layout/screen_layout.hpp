#pragma once
// The screen-layout module as other modules use it: the model, compaction and the stored file.
#include "screen_layout/compaction.hpp"
#include "screen_layout/model.hpp"
#include "screen_layout/storage.hpp"
