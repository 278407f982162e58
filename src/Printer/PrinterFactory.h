#pragma once
// The card printer class of each kind a model row names.

#include <memory>

#include "Job/JobInfo.h"
#include "Job/ModelTable.h"
#include "Printer/CardPrinter.h"

std::unique_ptr<CardPrinter> MakePrinter(PrinterKind kind, const JobInfo& job);
