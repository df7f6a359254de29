#include "retrieval.h"
#include "../app/state.h"
#include "../device/qelvix.h"

void DumpUnaggregated(void)
{
}
