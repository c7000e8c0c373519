// The "std" namespace: both string classes, then the numeric functions.
#include "qv/lua/std/bind_std.h"

#include "qv/lua/qvbind/Bind.h"

#include <cmath>
#include <cstdlib>

namespace qv {
namespace lua {

namespace {

// The comparison is false for -0.0 and for NaN, so both come back unchanged, while a library fabs
// would clear the sign of -0.0.
double Abs(double x) { return x < 0 ? -x : x; } // our own, not the library's
double Acos(double x) { return std::acos(x); }
double Asin(double x) { return std::asin(x); }
double Atan(double x) { return std::atan(x); }
double Atan2(double y, double x) { return std::atan2(y, x); }
// Conversion stops at the first character that cannot continue a number: "12px" gives 12, and text
// without a leading number gives 0 with no error.
double Atof(const char* text) { return std::atof(text); }
double Ceil(double x) { return std::ceil(x); }
double Cos(double x) { return std::cos(x); }
double Sin(double x) { return std::sin(x); }
double Tan(double x) { return std::tan(x); }
double Cosh(double x) { return std::cosh(x); }
double Sinh(double x) { return std::sinh(x); }
double Tanh(double x) { return std::tanh(x); }
double Exp(double x) { return std::exp(x); }
double Floor(double x) { return std::floor(x); }
double Log(double x) { return std::log(x); }
double Log10(double x) { return std::log10(x); }
double Pow(double x, double y) { return std::pow(x, y); }
// Draws from the C library's single generator, so the sequence is shared with all other callers of
// rand in the process and restarted by Srand.
int Rand() { return std::rand(); }
// The cast wraps a negative seed instead of refusing it: -1 seeds with 4294967295.
void Srand(int seed) { std::srand(static_cast<unsigned>(seed)); }
double Sqrt(double x) { return std::sqrt(x); }

} // namespace

// Builds the whole tree under "std" first and hands it to the host as the last step.
void BindStd(qvbind::CHost* host)
{
    using namespace qvbind;
    i::Namespace* std = NewNamespace("std");
    AddNamespace(std, BindStdString("string"));
    AddNamespace(std, BindStdWString("wstring"));

    // Each entry takes the address of a local wrapper, which has exactly one signature. The names
    // in <cmath> are overloaded, so their addresses would be ambiguous here.
    AddFunction(std, Function("abs", &Abs));
    AddFunction(std, Function("acos", &Acos));
    AddFunction(std, Function("asin", &Asin));
    AddFunction(std, Function("atan", &Atan));
    AddFunction(std, Function("atan2", &Atan2));
    AddFunction(std, Function("atof", &Atof));
    AddFunction(std, Function("ceil", &Ceil));
    AddFunction(std, Function("cos", &Cos));
    AddFunction(std, Function("sin", &Sin));
    AddFunction(std, Function("tan", &Tan));
    AddFunction(std, Function("cosh", &Cosh));
    AddFunction(std, Function("sinh", &Sinh));
    AddFunction(std, Function("tanh", &Tanh));
    AddFunction(std, Function("exp", &Exp));
    AddFunction(std, Function("floor", &Floor));
    AddFunction(std, Function("log", &Log));
    AddFunction(std, Function("log10", &Log10));
    AddFunction(std, Function("pow", &Pow));
    AddFunction(std, Function("rand", &Rand));
    AddFunction(std, Function("srand", &Srand));
    AddFunction(std, Function("sqrt", &Sqrt));

    host->Insert(std);
}

} // namespace lua
} // namespace qv
