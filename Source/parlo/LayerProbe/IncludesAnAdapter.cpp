// Compiled with the module's include folders by the layering test only: the module links the ports,
// so this include of a headless adapter must not compile.
#include "EngineLayer/Headless/CurlHttp.h"
