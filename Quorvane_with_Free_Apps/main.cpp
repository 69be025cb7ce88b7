// The program "Quorvane with Free Apps": the application with this build's edition, the free
// apps (composition/CompositionRoot.h).

#include "Application.h"

#include "composition/CompositionRoot.h"

int main(int argc, char** argv) {
    return qrvn::runApplication(argc, argv, qrvn::composeApplication);
}
