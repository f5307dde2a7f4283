#pragma once

#include "VexaExport.h"
#include "remote/net/AppServerEmpty.h"
#include "remote/net/IAppServerFactory.h"

namespace VexaCore {

// The factory of a ServerSocket built without one: every client gets AppServerEmpty::App.
class VEXA_API AppServerFactoryEmpty : public IAppServerFactory
{
public:
    constexpr AppServerFactoryEmpty() = default;

    IAppServer* Create(IVexaSocket*) override { return &AppServerEmpty::App; }

    static AppServerFactoryEmpty App;
};

} // namespace VexaCore
