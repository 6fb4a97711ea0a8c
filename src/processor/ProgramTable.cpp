#include "ProgramTable.h"

ProgramTableHandover::~ProgramTableHandover()
{
    delete pending.exchange (nullptr);
    delete retired.exchange (nullptr);
    delete inUse;
}

void ProgramTableHandover::publish (std::unique_ptr<ProgramTable> table)
{
    delete pending.exchange (table.release());
    delete retired.exchange (nullptr);
}

const ProgramTable* ProgramTableHandover::take() noexcept
{
    if (retired.load() == nullptr)
    {
        if (auto* fresh = pending.exchange (nullptr))
        {
            retired.store (inUse);
            inUse = fresh;
        }
    }
    return inUse;
}
