#include "services/cloud/operator_tool.h"

int main(int argc, char** argv) {
  return services::cloud::run_operator_tool(argc, argv);
}
