#include "encoder/BladeEncEntryPoints.h"

BladeEntryPoints &bladeEntryPoints()
{
    static BladeEntryPoints table;
    return table;
}
