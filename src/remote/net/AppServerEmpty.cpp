/*
 * Defines both shared do-nothing objects, constant-initialised so that other static constructors
 * can already use them.
 */
#include "remote/net/AppServerEmpty.h"

#include "remote/net/AppServerFactoryEmpty.h"

namespace VexaCore {

constinit AppServerEmpty AppServerEmpty::App;
constinit AppServerFactoryEmpty AppServerFactoryEmpty::App;

} // namespace VexaCore
