#include "plot/graph_build.h"
