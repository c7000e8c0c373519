// The plane-geometry classes through the engine's Lua API: scripts in
// tests/qv/misc/scripts/geometry.lua, one test function each.
#include "qv/lua/BindingFixture.h"
#include "qv/misc/Poly.h"
#include "qv/misc/Rect.h"

#include <gtest/gtest.h>

namespace {

// The object is static so that the reference handed to Lua stays valid after the call. The const
// reference gives scripts an object they may read but not change.
const qv::misc::Rect<float>& ReadOnlyRect()
{
    static const qv::misc::Rect<float> rect(1, 2, 3, 4);
    return rect;
}

const qv::misc::Vector<float>& ReadOnlyVector()
{
    static const qv::misc::Vector<float> vector(3, 4);
    return vector;
}

const qv::misc::Poly<4>& ReadOnlyPoly()
{
    static const qv::misc::Poly<4> poly = qv::misc::Poly4FromRect(qv::misc::Rect<float>(0, 0, 2, 2));
    return poly;
}

// The parameter is the name of one test function in the script. The constructor adds the three
// read_only functions, through which the script gets its const objects.
class GeometryScript : public qvtest::BindingTest, public ::testing::WithParamInterface<const char*>
{
protected:
    GeometryScript()
    {
        Declare([](qvbind::CHost& host) {
            using namespace qvbind;
            i::Namespace* globals = NewNamespace("");
            AddFunction(globals, Function("read_only_rect", &ReadOnlyRect));
            AddFunction(globals, Function("read_only_vector", &ReadOnlyVector));
            AddFunction(globals, Function("read_only_poly", &ReadOnlyPoly));
            host.Insert(globals);
        });
    }
};

// The script is loaded first because it defines the function. The parameter then becomes a call,
// for example "test_polygons() test.collect()".
TEST_P(GeometryScript, Passes)
{
    ASSERT_TRUE(RunScript("tests/qv/misc/scripts/geometry.lua"));
    EXPECT_TRUE(Run(std::string(GetParam()) + "() test.collect()"));
}

// A function added to the script runs only once it is listed here. Without a name generator the
// tests are numbered by position, so inserting a name in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Lua, GeometryScript,
                         ::testing::Values("test_vector_basics", "test_vector_arithmetic_table", "test_int_division_is_reported",
                                           "test_vector_equality_and_number_on_the_left", "test_vector_properties",
                                           "test_vector_matrix_transform", "test_read_only_vector", "test_rectangle_table", "test_short_rectangles_wrap",
                                           "test_rectangle_equality", "test_read_only_rectangle", "test_polygons", "test_read_only_polygon",
                                           "test_point_references", "test_matrices", "test_locations"));

class Geometry : public qvtest::BindingTest
{
};

TEST_F(Geometry, IsDeclaredInQvMisc)
{
    // EXPECT with the name as message reports each missing declaration instead of stopping at the
    // first.
    for (const char* name : {"FloatVector", "IntVector", "FloatRect", "IntRect", "ShortRect", "CalculateFloatVectorModule", "Poly4",
                             "Poly4FromRect", "Poly4FromPoints", "Poly4ConvertToLocalPos", "Poly4ConvertToAbsPos", "FloatMatrix",
                             "MatrixIdentity", "MatrixRotation", "MatrixTranslation", "MatrixScale", "MatrixInvert", "Location"})
        EXPECT_TRUE(Lua().IsGlobalDefined(std::string("qv.misc.") + name)) << name;
}

} // namespace
