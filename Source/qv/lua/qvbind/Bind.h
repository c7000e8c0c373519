#pragma once
// Everything a registration function needs to publish host code into Lua:
// the host, class declarers, method/function/member/constant wrappers and
// call policies.
#include "qv/lua/qvbind/Class.h"
#include "qv/lua/qvbind/Host.h"
#include "qv/lua/qvbind/Values.h"
#include "qv/lua/qvbind/Wrappers.h"
