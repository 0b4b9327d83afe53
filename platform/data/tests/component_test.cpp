/*
 * Tests TComponent ownership, free notification, naming and loading through TProbe, which records
 * what it hears. gLog points at a test's local log only while that log is in scope; otherwise it
 * is nullptr and probes log nothing. The tests check that an owner frees its components newest
 * first, that a freed component reaches everyone who asked for notice, and that loading ends owner
 * first.
 */
#include "platform/data/component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumora {
namespace {

std::vector<std::string>* gLog = nullptr;

// Records its notifications and its end, and holds a reference to another
// component that it clears when that one goes.
class TProbe : public TComponent {
 public:
  explicit TProbe(TComponent* owner, std::string name) : TComponent(owner) { SetName(name); }
  ~TProbe() override {
    // BeginDestroy runs before the log line. The first test expects "free root" after its
    // children, so the children are gone by the time BeginDestroy returns.
    BeginDestroy();
    if (gLog) gLog->push_back("free " + Name());
  }
  void Watch(TComponent* other) {
    target = other;
    FreeNotification(other);
  }
  TComponent* target = nullptr;
  std::vector<std::string> seen;
  bool loadingInLoaded = true;
  std::vector<bool> neighboursLoading;

 protected:
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    seen.push_back((op == TOperation::opInsert ? "insert " : "remove ") + c->Name());
    // Clearing the pointer on opRemove keeps target from dangling once the watched component is
    // freed.
    if (op == TOperation::opRemove && c == target) target = nullptr;
  }
  void Loaded() override {
    TComponent::Loaded();
    // Loading() is read after TComponent::Loaded, so it shows whether the base call already
    // cleared the flag.
    loadingInLoaded = Loading();
    if (gLog) gLog->push_back("loaded " + Name());
    if (Owner())
      for (int i = 0; i < Owner()->ComponentCount(); ++i)
        neighboursLoading.push_back(Owner()->Components(i)->Loading());
  }
};

TEST(Component, OwnerFreesItsComponentsLastFirst) {
  std::vector<std::string> log;
  gLog = &log;
  auto* root = new TProbe(nullptr, "root");
  new TProbe(root, "a");
  auto* b = new TProbe(root, "b");
  new TProbe(b, "b1");
  new TProbe(root, "c");
  EXPECT_EQ(root->ComponentCount(), 3);
  // FindComponent matches "B" to "b", so lookup ignores case.
  EXPECT_EQ(root->FindComponent("B"), b);
  delete root;
  gLog = nullptr;
  // b1 goes with b and before a: each component frees its own components before itself, newest
  // first.
  EXPECT_EQ(log, (std::vector<std::string>{"free c", "free b1", "free b", "free a", "free root"}));
}

TEST(Component, FreedComponentClearsReferencesAndLeavesItsOwner) {
  TProbe root(nullptr, "root");
  auto* source = new TProbe(&root, "source");
  auto* holder = new TProbe(&root, "holder");
  TProbe outsider(nullptr, "outsider");
  holder->Watch(source);
  outsider.Watch(source);
  // The owner's other components hear of each insertion (made before the
  // new one has its name).
  EXPECT_EQ(source->seen, std::vector<std::string>{"insert "});
  delete source;
  EXPECT_EQ(holder->target, nullptr);
  EXPECT_EQ(outsider.target, nullptr);
  // source left root on its way out, so only holder remains.
  EXPECT_EQ(root.ComponentCount(), 1);
  // The watcher going first is no trouble for the one it watched.
  auto* watched = new TProbe(&root, "watched");
  {
    TProbe watcher(nullptr, "watcher");
    watcher.Watch(watched);
  }
  // watcher ended at the closing brace, so deleting watched must not reach it.
  delete watched;
  EXPECT_EQ(root.ComponentCount(), 1);
}

TEST(Component, NamesAreIdentifiersUniqueWithinTheOwner) {
  TComponent root;
  auto* a = new TComponent(&root);
  a->SetName("Query_bib");
  auto* b = new TComponent(&root);
  // The clash with "Query_bib" is found without regard to case.
  EXPECT_THROW(b->SetName("query_BIB"), EComponentError);
  EXPECT_THROW(b->SetName("1abc"), EComponentError);
  EXPECT_THROW(b->SetName("a b"), EComponentError);
  b->SetName("Tabelle_Bücher");
  // An empty name is allowed and clears the name.
  b->SetName("");
  EXPECT_EQ(b->Name(), "");
}

TEST(Component, LoadingEndsOwnerFirstThenInOrder) {
  std::vector<std::string> log;
  gLog = &log;
  {
    TProbe root(nullptr, "root");
    auto* first = new TProbe(&root, "first");
    auto* second = new TProbe(&root, "second");
    root.BeginLoading();
    EXPECT_TRUE(first->Loading());
    EXPECT_TRUE(second->Loading());
    root.EndLoading();
    EXPECT_FALSE(second->Loading());
    // first's own flag was already clear when its Loaded ran.
    EXPECT_FALSE(first->loadingInLoaded);
    // first saw itself loaded and second still loading.
    EXPECT_EQ(first->neighboursLoading, (std::vector<bool>{false, true}));
  }
  gLog = nullptr;
  EXPECT_EQ(log, (std::vector<std::string>{"loaded root", "loaded first", "loaded second",
                                           "free second", "free first", "free root"}));
}

}  // namespace
}  // namespace lumora
