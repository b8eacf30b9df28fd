// Component ownership: a component destroys the components it owns, newest first.
#include <algorithm>

#include "forms.h"

TComponent::TComponent(TComponent* Owner) {
    if (Owner) Owner->InsertComponent(this);
}

TComponent::~TComponent() {
    DestroyComponents();
    if (FOwner) FOwner->RemoveComponent(this);
}

// Each deleted component's destructor calls RemoveComponent here, which shrinks FComponents and so
// ends the loop.
void TComponent::DestroyComponents() {
    while (!FComponents.empty()) delete FComponents.back();
}

void TComponent::InsertComponent(TComponent* Component) {
    // Leaving the old owner first keeps it in one list, so it is deleted once; re-inserting under
    // the same owner makes it newest.
    if (Component->FOwner) Component->FOwner->RemoveComponent(Component);
    Component->FOwner = this;
    FComponents.push_back(Component);
}

void TComponent::RemoveComponent(TComponent* Component) {
    auto it = std::find(FComponents.begin(), FComponents.end(), Component);
    // A component not listed here keeps its FOwner.
    if (it == FComponents.end()) return;
    FComponents.erase(it);
    Component->FOwner = nullptr;
}
