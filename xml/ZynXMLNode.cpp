#include "xml/ZynXML.h"
// Filled in with the node tree.
