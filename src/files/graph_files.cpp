#include "files/graph_files.h"
