#pragma once

#include <QString>

// The text of `marlisk --encode --help`: its options from the option table,
// each switch with its help wrapped to the terminal's 80 columns.
QString encodeHelpText();
