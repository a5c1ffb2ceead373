#include "encoder/BladeEncEntryPoints.h"

TBladeEntryPoints &bladeEntryPoints()
{
    static TBladeEntryPoints table;
    return table;
}
