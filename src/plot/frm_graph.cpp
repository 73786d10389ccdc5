#include "plot/frm_graph.h"
