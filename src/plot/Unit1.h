#pragma once
// The plotting unit. A graph travels from the window's fields to the chart:
//
//   fields (formula, ends, step) --BuildGraph--> PointX/PointY, one point per x = i*XStep + XStart
//   each x: formula --ReplaceNameByValue (pi, e)--> --NormalizeExpression--> x put in as number
//   text
//           --(pending events run, a stop is noticed)--> --NormalizeExpression,
//           EvaluateExpression--> y
//   each point --GraphView::addPoint--> the chart, which draws only the new segment
//
// The computation and the module data are Qt-free and talk to the window through GraphView, so that
// tests run them against a recording fake. TfrmGraph (frm_graph.h) is the Qt window that implements
// it.

#include "plot/formula.h"         // TConstStr, Constants, ReplaceNameByValue, FormulaValue
#include "plot/graph_analysis.h"  // AnalyzeGraph: roots, extrema, jumps, values of a table
#include "plot/graph_build.h"     // module data, GraphView, BuildGraph, StopGraph
