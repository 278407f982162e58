/*
 * Makes a new card printer of the class that matches the kind, owned by the caller.
 */
#include "Printer/PrinterFactory.h"

#include "Printer/Printer210RW.h"
#include "Printer/Printer5820.h"
#include "Printer/PrinterK210C.h"
#include "Printer/PrinterQ452.h"

std::unique_ptr<CardPrinter> MakePrinter(PrinterKind kind, const JobInfo& job)
{
    switch (kind) {
    case PrinterKind::PrinterK210C: return std::make_unique<PrinterK210C>(job);
    case PrinterKind::Printer210RW: return std::make_unique<Printer210RW>(job);
    case PrinterKind::PrinterQ452: return std::make_unique<PrinterQ452>(job);
    case PrinterKind::Printer5820: return std::make_unique<Printer5820>(job);
    }
    // Reached only by a value without a case above; callers must be ready for null.
    return nullptr;
}
