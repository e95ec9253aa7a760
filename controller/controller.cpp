#include "controller.h"

#include "share_display.h"
#include "walk.h"

namespace {

// a to z become A to Z; every other byte stays.
std::string UpperCased(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The path that a field's text stands for: its letters n, e, s, w in either
// case, upper-cased, and nothing else.
std::string FieldPath(const std::string& text) { return FilterPath(UpperCased(text)); }

}  // namespace

void TController::Begin() {
    currentWorker = &AddWorker();
    view.SetEnabled(TGadget::removeWorkerButton, false);
    fieldSize = 9;
}

TWorker& TController::AddWorker() {
    auto worker = std::make_unique<TWorker>(*this);
    worker->index = static_cast<int32_t>(workers.size());
    worker->name = nextWorkerName++;
    TWorker& added = *worker;
    workers.push_back(std::move(worker));
    view.AddTab(std::to_string(added.name));
    view.SetEnabled(TGadget::removeWorkerButton, true);
    return added;
}

void TController::UpdateShareDisplay(TGadget field) {
    const std::string t = FieldPath(view.Text(field));
    const double value = t.empty() ? -1 : PathValue(PathToDirections(t));
    const bool initial = field == TGadget::initialField;
    (initial ? currentWorker->startValue : currentWorker->endValue) = value;
    // The other field's path is read afresh; its value is the one stored.
    const Directions own = PathToDirections(t);
    const Directions other =
        PathToDirections(FieldPath(view.Text(initial ? TGadget::finalField : TGadget::initialField)));
    const Directions& a = initial ? own : other;
    const Directions& b = initial ? other : own;
    const bool valid =
        currentWorker->startValue != -1 && currentWorker->endValue != -1 && CompareDirections(a, b) <= 0;
    if (valid) {
        const TShareSpan span =
            ShareBarSpan(currentWorker->startValue, currentWorker->endValue, view.ShareFrameWidth());
        const bool created = !view.HasShareBar();
        view.PlaceShareBar(span.x, span.width);
        if (created) view.SetEnabled(TGadget::startButton, true);
    } else if (view.HasShareBar()) {
        view.FreeShareBar();
        view.SetEnabled(TGadget::startButton, false);
    }
}

void TController::OnPathEdited(TGadget field, const std::string& text) {
    const std::string path = UpperCased(text);
    if (field == TGadget::initialField) {
        currentWorker->initialPath = path;
    } else {
        currentWorker->finalPath = path;
    }
    if (view.Text(field) != path) view.SetText(field, path);
    UpdateShareDisplay(field);
}

void TController::OnStartPressed() {
    logNames.Forget();
    currentWorker->START();
}

void TController::OnStopPressed() {
    logNames.Forget();
    if (currentWorker->running == 1) currentWorker->Stop();
}

void TController::OnTabSelected(int index) {
    if (index < 0 || static_cast<size_t>(index) >= workers.size()) return;
    currentWorker = workers[static_cast<size_t>(index)].get();
    currentWorker->FillGUI();
}

void TController::OnAddWorkerPressed() { AddWorker().Focus(); }

void TController::OnRemoveWorkerPressed() {
    logNames.Forget();
    if (currentWorker->running == 1) currentWorker->StopRun("closed");
    size_t k = static_cast<size_t>(currentWorker->index);
    // The removed worker lives on until currentWorker no longer refers to it.
    const std::unique_ptr<TWorker> removed = currentWorker->Remove();
    if (k >= workers.size()) k = workers.size() - 1;
    currentWorker = workers[k].get();
    currentWorker->Focus();
}

void TController::OnTick() {
    logNames.Forget();
    // Update may bring a tab to the front but never adds or removes one.
    for (const std::unique_ptr<TWorker>& worker : workers) worker->Update();
}

void TController::Shutdown() {
    logNames.Forget();
    for (const std::unique_ptr<TWorker>& worker : workers) {
        if (worker->running == 1) worker->StopRun("closed", TWorker::TWhenEnded::keepReason);
    }
}
