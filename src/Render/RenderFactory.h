#pragma once
// The renderer class of each kind a model row names.

#include <memory>

#include "Job/JobInfo.h"
#include "Job/ModelTable.h"
#include "Render/Render.h"

std::unique_ptr<Render> MakeRender(RenderKind kind, const JobInfo& job);
