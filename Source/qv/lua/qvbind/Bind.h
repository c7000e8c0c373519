#pragma once
// Everything a registration function needs to publish host code into Lua:
// the host, class declarers, method/function/member/constant wrappers, call
// policies, operators, properties, iterator holders, list and cursor classes
// and calls back into Lua.
#include "qv/lua/qvbind/CallLua.h"
#include "qv/lua/qvbind/Class.h"
#include "qv/lua/qvbind/Host.h"
#include "qv/lua/qvbind/Iterators.h"
#include "qv/lua/qvbind/Operators.h"
#include "qv/lua/qvbind/Properties.h"
#include "qv/lua/qvbind/Sequences.h"
#include "qv/lua/qvbind/Values.h"
#include "qv/lua/qvbind/Wrappers.h"
