/*
 * Checks that the chart code links and names mdScore "MD CHART".
 */
#include "ChartBuild.h"
#include <gtest/gtest.h>
TEST (Smoke, Builds) { EXPECT_EQ (OstrelChart::typeName (OstrelChart::mdScore), "MD CHART"); }
