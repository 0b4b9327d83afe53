/*
 * Tests the tree services over whole expression trees: writing and reading the argument-list form,
 * deep copy and comparison, freeing, comparison rewrites, node exchange, AND joining, column
 * search, name and pattern helpers, and the linked form built by LinkFunctionArguments. It also
 * feeds the reader hostile bytes. Trees come from the helper builders and sit in TExpTreeGuard so
 * each test frees them. The hostile-buffer tests split a serialised record into its eighteen
 * length-prefixed chunks, change one and join them again, expecting the uncompress code and a null
 * tree for every malformed input.
 */
#include "engine/support/expression_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_pool.h"
#include "engine/support/tests/expression_tree_helpers.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's hook installer, declared here so the allocation test can watch the sizes the
// reader requests in AddressSanitizer builds.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, std::size_t), void (*free_hook)(const volatile void*));
#endif

namespace molvex {
namespace {

using lumora::testing::CallNode;
using lumora::testing::ColumnNode;
using lumora::testing::IntegerConstant;
using lumora::testing::OperatorNode;
using lumora::testing::RandomExpressionTree;
using lumora::testing::SerializedTree;
using lumora::testing::StringConstant;

// ---- tree services ----

TEST(ExpressionTree, RandomTreesSurviveWriteAndRead) {
  // A fixed seed, so a failing iteration number can be replayed.
  std::mt19937_64 rng(20240611);
  std::vector<std::uint8_t> buffer, again;
  for (int i = 0; i < 10000; ++i) {
    // Depths cycle from 1 to 6.
    TExpTreeGuard tree(RandomExpressionTree(rng, 1 + i % 6));
    const std::int32_t length = WriteExpressionTree(tree.get(), buffer);
    ASSERT_EQ(static_cast<std::size_t>(length), buffer.size());
    TExpTreeGuard read;
    // The reader must consume exactly the written length, and the reread tree must equal the
    // original.
    ASSERT_EQ(ReadExpressionTree(buffer.data(), buffer.size(), read.Ref()), length) << i;
    ASSERT_TRUE(SameExpression(tree.get(), read.get())) << i;
    WriteExpressionTree(read.get(), again);
    // Writing the reread tree must reproduce the same bytes, so nothing is lost or reordered,
    // including parts SameExpression may not look at.
    ASSERT_EQ(again, buffer) << i;
  }
}

// The copy must be equal yet share no nodes. A Parent link that points inside the tree is remapped
// to the copy, and a null Parent stays null.
TEST(ExpressionTree, CopyIsDeepAndEqual) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 200; ++i) {
    TExpTreeGuard tree(RandomExpressionTree(rng, 5));
    TExpTreeGuard copy(CopyExpressionTree(tree.get()));
    ASSERT_TRUE(SameExpression(tree.get(), copy.get()));
    if (tree->Left != nullptr) {
      EXPECT_NE(tree->Left, copy->Left);
    }
  }
  // Copying a null tree gives null.
  EXPECT_EQ(CopyExpressionTree(nullptr), nullptr);

  // Parents inside the copy point into the copy.
  TExpTreeGuard cmp(OperatorNode(nkBinary, ocLess, IntegerConstant(5), ColumnNode("Price")));
  cmp->Left->Parent = cmp.get();
  TExpTreeGuard copy(CopyExpressionTree(cmp.get()));
  EXPECT_EQ(copy->Left->Parent, copy.get());
  EXPECT_EQ(copy->Right->Parent, nullptr);
}

TEST(ExpressionTree, SameExpressionTellsTreesApart) {
  TExpTreeGuard a(ColumnNode("Title"));
  TExpTreeGuard b(ColumnNode("Year"));
  EXPECT_FALSE(SameExpression(a.get(), b.get()));
  EXPECT_FALSE(SameExpression(a.get(), nullptr));
  EXPECT_TRUE(SameExpression(nullptr, nullptr));

  TExpTreeGuard two(CallNode(nkFunction, fcSubstring, {ColumnNode("Title"), IntegerConstant(1)}));
  TExpTreeGuard three(
      CallNode(nkFunction, fcSubstring, {ColumnNode("Title"), IntegerConstant(1), IntegerConstant(2)}));
  // A different argument count makes two calls differ.
  EXPECT_FALSE(SameExpression(two.get(), three.get()));
  TExpTreeGuard other(CallNode(nkFunction, fcSubstring, {ColumnNode("TITLE"), IntegerConstant(1)}));
  // Column names compare without case down through the arguments.
  EXPECT_TRUE(SameExpression(two.get(), other.get()));
  // One changed value byte in one argument is enough to tell the trees apart.
  other->Arguments[1]->Value[0] = 9;
  EXPECT_FALSE(SameExpression(two.get(), other.get()));
}

// Writing a null tree empties the buffer and returns 0 in both forms. Reading zero bytes returns 0
// and leaves the tree pointer as it was, even a non-null one.
TEST(ExpressionTree, NilTreesWriteAndReadNothing) {
  std::vector<std::uint8_t> buffer{1, 2, 3};
  EXPECT_EQ(WriteExpressionTree(nullptr, buffer), 0);
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(WriteLinkedExpressionTree(nullptr, buffer), 0);
  TExpToken* tree = reinterpret_cast<TExpToken*>(0x10);  // left as it is
  EXPECT_EQ(ReadExpressionTree(nullptr, 0, tree), 0);
  EXPECT_EQ(ReadExpressionTree(buffer.data(), 0, tree), 0);
  EXPECT_EQ(tree, reinterpret_cast<TExpToken*>(0x10));
}

// 100,000 NOT nodes above one column: freeing must not recurse once per level, and it sets the
// caller's pointer to null.
TEST(ExpressionTree, FreeingAVeryDeepTreeNeedsNoRecursion) {
  TExpToken* tree = ColumnNode("x");
  for (int i = 0; i < 100000; ++i) tree = OperatorNode(nkUnary, ocNot, tree);
  FreeExpressionTree(tree);
  EXPECT_EQ(tree, nullptr);
}

// ReverseComparison swaps the direction of ordering comparisons and leaves equality, inequality
// and non-comparison codes alone. It also keeps the 0x80 bit, so ocGreater | 0x80 becomes ocLess |
// 0x80.
TEST(ExpressionTree, ComparisonRewrites) {
  struct Case {
    std::uint8_t code, reversed;
  };
  const Case cases[] = {{ocGreater, ocLess},          {ocLess, ocGreater},
                        {ocGreaterOrEqual, ocLessOrEqual}, {ocLessOrEqual, ocGreaterOrEqual},
                        {ocEqual, ocEqual},           {ocNotEqual, ocNotEqual},
                        {ocAnd, ocAnd},               {ocGreater | 0x80, ocLess | 0x80}};
  for (const auto& c : cases) {
    TExpToken n;
    n.Code = c.code;
    ReverseComparison(&n);
    EXPECT_EQ(n.Code, c.reversed) << int(c.code);
  }

  // FlipComparison also swaps the operands: 5 < Price becomes Price > 5.
  TExpTreeGuard cmp(OperatorNode(nkBinary, ocLess, IntegerConstant(5), ColumnNode("Price")));
  FlipComparison(cmp.get());
  EXPECT_EQ(cmp->Code, ocGreater);
  EXPECT_EQ(cmp->Left->ColumnName, "Price");
  EXPECT_EQ(cmp->Right->Text, "5");
}

// ExchangeNodes swaps two nodes between their parents' operand slots and updates each node's
// Parent link.
TEST(ExpressionTree, ExchangeNodesMovesBetweenParents) {
  TExpToken* a = ColumnNode("a");
  TExpToken* b = ColumnNode("b");
  TExpToken* p = OperatorNode(nkBinary, ocEqual, a, IntegerConstant(1));
  TExpToken* q = OperatorNode(nkBinary, ocEqual, IntegerConstant(2), b);
  TExpTreeGuard root(OperatorNode(nkBinary, ocAnd, p, q));
  // The builders set no Parent links, and ExchangeNodes works from them, so they are set by hand.
  a->Parent = p;
  b->Parent = q;
  p->Parent = q->Parent = root.get();
  ExchangeNodes(a, b);
  EXPECT_EQ(p->Left, b);
  EXPECT_EQ(q->Right, a);
  EXPECT_EQ(a->Parent, q);
  EXPECT_EQ(b->Parent, p);

  // A node and its own ancestor are never exchanged, nor a root.
  ExchangeNodes(p, b);
  EXPECT_EQ(root->Left, p);
  EXPECT_EQ(p->Left, b);
  // The root has no parent, so this exchange is ignored too.
  ExchangeNodes(root.get(), a);
  EXPECT_EQ(q->Right, a);
}

// AndCondition on an empty tree just takes the node. After that it puts the existing tree and the
// new node under a new boolean node. That node copies kind, code and text from the new node's
// parent when the parent is an OR; with no parent or a NOT parent it uses ocAnd with the text AND.
TEST(ExpressionTree, AndConditionJoinsWithTheParentsOperator) {
  TExpTreeGuard tree;
  TExpToken* first = ColumnNode("a");
  AndCondition(tree.Ref(), first);
  EXPECT_EQ(tree.get(), first);

  // These parents live on the stack outside the tree, so each Parent link is cleared before the
  // guard frees the tree.
  TExpToken orParent;
  orParent.Kind = nkBinary;
  orParent.Code = ocOr;
  orParent.Text = "or";
  TExpToken* second = ColumnNode("b");
  second->Parent = &orParent;
  AndCondition(tree.Ref(), second);
  EXPECT_EQ(tree->Kind, nkBinary);
  EXPECT_EQ(tree->Code, ocOr);
  EXPECT_EQ(tree->Text, "or");
  EXPECT_EQ(tree->Left, first);
  EXPECT_EQ(tree->Right, second);
  // The joining node is typed boolean.
  EXPECT_EQ(tree->DataType, dtBoolean);
  second->Parent = nullptr;

  TExpToken notParent;
  notParent.Kind = nkUnary;
  notParent.Code = ocNot;
  for (TExpToken* parent : {static_cast<TExpToken*>(nullptr), &notParent}) {
    TExpToken* next = ColumnNode("c");
    next->Parent = parent;
    AndCondition(tree.Ref(), next);
    EXPECT_EQ(tree->Code, ocAnd);
    EXPECT_EQ(tree->Text, "AND");
    next->Parent = nullptr;
  }
}

// The walk goes left to right through operands and arguments, so BETWEEN's second argument is
// found before its third. Nothing below a sub-select is entered.
TEST(ExpressionTree, FirstColumnReferenceWalksInOrder) {
  TExpTreeGuard tree(OperatorNode(
      nkBinary, ocAdd, CallNode(nkFunction, fcUpper, {StringConstant("x")}),
      CallNode(nkPredicate, pcBetween, {IntegerConstant(1), ColumnNode("first"), ColumnNode("second")})));
  TExpToken* found = FirstColumnReference(tree.get());
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->ColumnName, "first");

  TExpToken* sub = NewExpressionNode();
  sub->Kind = nkSubSelect;
  sub->Left = ColumnNode("hidden");  // never entered
  TExpTreeGuard none(OperatorNode(nkUnary, ocNot, sub));
  EXPECT_EQ(FirstColumnReference(none.get()), nullptr);
  EXPECT_EQ(FirstColumnReference(nullptr), nullptr);
}

// A left-leaning chain of 100,000 additions puts the only column at the root's far right, so the
// walk must pass every level without recursing once per level.
TEST(ExpressionTree, FirstColumnReferenceOfALongChainNeedsNoRecursion) {
  // "1 + 1 + ... + last": the column sits at the end of a left-leaning chain.
  TExpToken* chain = IntegerConstant(1);
  for (int i = 0; i < 100000; ++i) chain = OperatorNode(nkBinary, ocAdd, chain, IntegerConstant(1));
  TExpTreeGuard tree(OperatorNode(nkBinary, ocAdd, chain, ColumnNode("last")));
  TExpToken* found = FirstColumnReference(tree.get());
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->ColumnName, "last");
}

// AggregateFunctionCode matches whole names without case and gives 0 for anything else.
// IsPrefixPattern holds only when the text ends in the wildcard, possibly repeated, and has it
// nowhere else.
TEST(ExpressionTree, NameAndPatternHelpers) {
  struct Aggregate {
    const char* name;
    std::uint8_t code;
  };
  for (const auto& c : {Aggregate{"sum", 23}, Aggregate{"Sum", 23}, Aggregate{"RUNSUM", 24},
                        Aggregate{"count", 25}, Aggregate{"min", 26}, Aggregate{"MAX", 27},
                        Aggregate{"avg", 28}, Aggregate{"upper", 0}, Aggregate{"", 0},
                        Aggregate{"sums", 0}})
    EXPECT_EQ(AggregateFunctionCode(c.name), c.code) << c.name;

  struct Pattern {
    const char* text;
    const char* wildcard;
    bool prefix;
  };
  for (const auto& c : {Pattern{"ab*", "*", true}, Pattern{"ab**", "*", true},
                        Pattern{"a*b", "*", false}, Pattern{"*ab", "*", false},
                        Pattern{"ab", "*", false}, Pattern{"", "*", false},
                        Pattern{"abc%%", "%", true}, Pattern{"a*", "%", false},
                        Pattern{"K\xC3\xA4*", "*", true}})
    EXPECT_EQ(IsPrefixPattern(c.text, c.wildcard), c.prefix) << c.text;
}

// ---- the linked form ----

TEST(ExpressionTree, LinkFunctionArgumentsFollowsTheLinkTable) {
  // LinkFunctionArguments turns argument lists into Left, Right and Third links in a per-function
  // layout. REPLACE puts its third argument in Left and chains the first two through Right. IF
  // uses Left, Right and Third. CAST and IN keep the first argument in Left and chain the rest
  // through Right.
  TExpToken *search = StringConstant("a"), *with = StringConstant("b"), *in = ColumnNode("t");
  TExpTreeGuard replace(CallNode(nkFunction, fcReplace, {search, with, in}));
  LinkFunctionArguments(replace.get());
  // A linked call is left with no argument slots.
  EXPECT_EQ(replace->ArgumentCount(), 0);
  EXPECT_EQ(replace->Left, in);
  EXPECT_EQ(replace->Right, search);
  EXPECT_EQ(search->Right, with);

  // IF recurses into all three arguments and uses the third link.
  TExpToken* inner = CallNode(nkFunction, fcUpper, {ColumnNode("n")});
  TExpToken *cond = ColumnNode("flag"), *otherwise = IntegerConstant(2);
  TExpTreeGuard ifNode(CallNode(nkFunction, fcIf, {cond, inner, otherwise}));
  LinkFunctionArguments(ifNode.get());
  EXPECT_EQ(ifNode->Left, cond);
  EXPECT_EQ(ifNode->Right, inner);
  EXPECT_EQ(ifNode->Third, otherwise);
  EXPECT_EQ(inner->ArgumentCount(), 0);
  EXPECT_EQ(inner->Left->ColumnName, "n");

  TExpToken *value = ColumnNode("v"), *size = IntegerConstant(10), *places = IntegerConstant(2);
  TExpTreeGuard cast(CallNode(nkFunction, fcCast, {value, size, places}));
  LinkFunctionArguments(cast.get());
  EXPECT_EQ(cast->Left, value);
  EXPECT_EQ(cast->Right, size);
  EXPECT_EQ(size->Right, places);

  TExpToken *tested = ColumnNode("x"), *i1 = IntegerConstant(1), *i2 = IntegerConstant(2),
            *i3 = IntegerConstant(3);
  TExpTreeGuard inList(CallNode(nkPredicate, pcIn, {tested, i1, i2, i3}));
  LinkFunctionArguments(inList.get());
  EXPECT_EQ(inList->Left, tested);
  EXPECT_EQ(inList->Right, i1);
  EXPECT_EQ(i1->Right, i2);
  EXPECT_EQ(i2->Right, i3);
  EXPECT_EQ(i3->Right, nullptr);

  // Functions the old servers do not know keep their arguments.
  TExpTreeGuard coalesce(CallNode(nkFunction, fcCoalesce, {ColumnNode("a"), ColumnNode("b")}));
  LinkFunctionArguments(coalesce.get());
  EXPECT_EQ(coalesce->ArgumentCount(), 2);
  EXPECT_EQ(coalesce->Left, nullptr);

  // The linked records: 98 bytes plus texts and values, Third at the end.
  std::vector<std::uint8_t> buffer;
  const std::int32_t length = WriteLinkedExpressionTree(ifNode.get(), buffer);
  EXPECT_EQ(static_cast<std::size_t>(length), buffer.size());
  // The first operand's record follows the root's 98-byte linked record directly.
  EXPECT_EQ(ifNode->LeftOffset, ifNode->LinkedRecordSize());
  EXPECT_NE(ifNode->ThirdOffset, 0);
  // The Third record is written last, so the total ends at its offset plus its own linked record
  // size.
  EXPECT_EQ(length, ifNode->ThirdOffset + otherwise->LinkedRecordSize());
}

// Linking must be refused with the invalid-filter code and leave the tree as it was, so the guard
// can still free every node.
TEST(ExpressionTree, ArgumentsThatCannotBeLinkedAreRefused) {
  // The second IN item is an expression whose Right link is taken.
  TExpToken* sum = OperatorNode(nkBinary, ocAdd, ColumnNode("a"), IntegerConstant(1));
  TExpTreeGuard tree(CallNode(nkPredicate, pcIn, {ColumnNode("x"), sum, IntegerConstant(3)}));
  try {
    LinkFunctionArguments(tree.get());
    FAIL() << "no error";
  } catch (const EMolvexEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), MOLVEX_INVALIDFILTER);
  }
  EXPECT_EQ(sum->Right->Text, "1");  // nothing moved; the guard frees it all

  // A null slot inside an argument list cannot be written in the argument-list form either.
  TExpTreeGuard gap(CallNode(nkFunction, fcSubstring, {ColumnNode("t"), nullptr, IntegerConstant(1)}));
  std::vector<std::uint8_t> buffer;
  EXPECT_THROW(WriteExpressionTree(gap.get(), buffer), EMolvexEngineError);
}

// The linked form read back: the tree that was linked, or a refusal (15002)
// for a tree the form cannot carry (arguments of functions the link step
// does not enter are not written), never another tree.
TEST(ExpressionTree, LinkedTreesReadBackAsTheTreeOrNotAtAll) {
  std::mt19937_64 rng(20261213);
  std::vector<std::uint8_t> buffer;
  int roundTrips = 0;
  for (int i = 0; i < 3000; ++i) {
    TExpTreeGuard tree(RandomExpressionTree(rng, 1 + i % 5));
    // The copy is linked and written, while the untouched tree serves as the reference for the
    // comparison.
    TExpTreeGuard copy(CopyExpressionTree(tree.get()));
    try {
      LinkFunctionArguments(copy.get());
    } catch (const EMolvexEngineError&) {
      continue;  // no linked form to read
    }
    const std::int32_t length = WriteLinkedExpressionTree(copy.get(), buffer);
    TExpTreeGuard read;
    try {
      ASSERT_EQ(ReadLinkedExpressionTree(buffer.data(), buffer.size(), read.Ref()), length) << i;
    } catch (const EMolvexEngineError& e) {
      ASSERT_EQ(e.ErrorCode(), MOLVEX_UNCOMPRESS) << i;
      ASSERT_EQ(read.get(), nullptr) << i;
      continue;
    }
    ASSERT_TRUE(SameExpression(tree.get(), read.get())) << i;
    ++roundTrips;
  }
  // More than 1000 of the 3000 trees must make the full linked round trip.
  EXPECT_GT(roundTrips, 1000);

  // Every link of the table above comes back to its argument.
  const auto roundTrip = [&](TExpToken* built) {
    TExpTreeGuard original(built);
    TExpTreeGuard linked(CopyExpressionTree(built));
    LinkFunctionArguments(linked.get());
    WriteLinkedExpressionTree(linked.get(), buffer);
    TExpTreeGuard read;
    ReadLinkedExpressionTree(buffer.data(), buffer.size(), read.Ref());
    return SameExpression(original.get(), read.get());
  };
  EXPECT_TRUE(roundTrip(CallNode(nkFunction, fcReplace, {StringConstant("a"), StringConstant("b"), ColumnNode("t")})));
  EXPECT_TRUE(roundTrip(CallNode(nkFunction, fcIf, {ColumnNode("flag"), CallNode(nkFunction, fcUpper, {ColumnNode("n")}),
                                                    IntegerConstant(2)})));
  EXPECT_TRUE(roundTrip(CallNode(nkFunction, fcSubstring, {ColumnNode("t"), IntegerConstant(2)})));
  EXPECT_TRUE(roundTrip(CallNode(nkFunction, fcSubstring,
                                 {ColumnNode("t"), OperatorNode(nkBinary, ocAdd, IntegerConstant(1), IntegerConstant(1))})));
  EXPECT_TRUE(roundTrip(CallNode(nkPredicate, pcIn, {ColumnNode("x"), IntegerConstant(1), IntegerConstant(2),
                                                     OperatorNode(nkBinary, ocAdd, ColumnNode("y"), IntegerConstant(3))})));
  EXPECT_TRUE(roundTrip(CallNode(nkPredicate, pcBetween, {ColumnNode("x"), IntegerConstant(1), IntegerConstant(9)})));
}

// Two hand-made link layouts that no linking produces, and every truncation of a valid linked
// buffer, must each be refused with no tree left behind.
TEST(ExpressionTree, LinkedTreesWithStrayLinksOrCutShortAreRefused) {
  const auto refused = [](const std::vector<std::uint8_t>& bytes) {
    TExpTreeGuard read;
    try {
      ReadLinkedExpressionTree(bytes.data(), bytes.size(), read.Ref());
    } catch (const EMolvexEngineError& e) {
      return e.ErrorCode() == MOLVEX_UNCOMPRESS && read.get() == nullptr;
    }
    return false;
  };
  std::vector<std::uint8_t> buffer;
  // A column with a third link, and an UPPER with a right link: neither can
  // come from linking an argument-list tree.
  TExpTreeGuard column(ColumnNode("c"));
  column->Third = IntegerConstant(1);
  WriteLinkedExpressionTree(column.get(), buffer);
  EXPECT_TRUE(refused(buffer));
  TExpTreeGuard upper(CallNode(nkFunction, fcUpper, {}));
  upper->Left = ColumnNode("n");
  upper->Right = ColumnNode("m");
  WriteLinkedExpressionTree(upper.get(), buffer);
  EXPECT_TRUE(refused(buffer));

  TExpTreeGuard tree(CallNode(nkPredicate, pcIn, {ColumnNode("x"), IntegerConstant(1), StringConstant("two")}));
  LinkFunctionArguments(tree.get());
  WriteLinkedExpressionTree(tree.get(), buffer);
  // Every cut from 1 byte to one short of the whole buffer is tried.
  for (std::size_t cut = 1; cut < buffer.size(); ++cut)
    EXPECT_TRUE(refused(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(cut))))
        << cut;
}

// ---- hostile buffers ----

using TChunks = std::vector<std::vector<std::uint8_t>>;

// Reads the first 18 chunks, each a 4-byte length followed by that many bytes, and reports in end
// where they stop. It follows the lengths as written, so it is used only on buffers the writer
// produced.
TChunks SplitRecord(const std::vector<std::uint8_t>& bytes, std::size_t& end) {
  TChunks chunks;
  std::size_t at = 0;
  for (int i = 0; i < 18; ++i) {
    std::uint32_t n = 0;
    std::memcpy(&n, bytes.data() + at, 4);
    chunks.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + 4 + n));
    at += 4 + n;
  }
  end = at;
  return chunks;
}

// Rebuilds a record from chunks with fresh length prefixes, so a changed chunk always gets a
// matching length.
std::vector<std::uint8_t> JoinRecord(const TChunks& chunks) {
  std::vector<std::uint8_t> out;
  for (const auto& c : chunks) {
    const auto n = static_cast<std::uint32_t>(c.size());
    out.insert(out.end(), reinterpret_cast<const std::uint8_t*>(&n),
               reinterpret_cast<const std::uint8_t*>(&n) + 4);
    out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}

// A 4-byte chunk holding v in host byte order.
std::vector<std::uint8_t> Int32Chunk(std::int32_t v) {
  std::vector<std::uint8_t> c(4);
  std::memcpy(c.data(), &v, 4);
  return c;
}

// Chunk positions within a record, as the malformed cases below use them.
enum { kText = 0, kKind = 1, kCode = 2, kColumn = 4, kValueSizeChunk = 6, kValue = 7,
       kLeft = 14, kRight = 15, kCount = 16, kArgsOffset = 17 };

// Returns the engine error's code, or 0 after freeing an accepted tree; a refusal must leave the
// tree pointer null.
std::uint16_t ReadError(const std::vector<std::uint8_t>& bytes,
                        const TExpressionTreeLimits& limits = {}) {
  TExpToken* tree = nullptr;
  try {
    ReadExpressionTree(bytes.data(), bytes.size(), tree, limits);
  } catch (const EMolvexEngineError& e) {
    EXPECT_EQ(tree, nullptr);
    return e.ErrorCode();
  }
  FreeExpressionTree(tree);
  return 0;
}

#if defined(__SANITIZE_ADDRESS__)
// The largest single allocation seen while the hook is installed.
std::size_t gLargestAllocation = 0;
void NoteAllocation(const volatile void*, std::size_t size) {
  if (size > gLargestAllocation) gLargestAllocation = size;
}
void NoteFree(const volatile void*) {}
#endif

// Each case changes chunks of the root record and keeps the operand records after it, so any
// refusal comes from the root's damage alone.
TEST(ExpressionTreeReader, EveryMalformedRecordRaises15002) {
  // Base: = ( SUBSTRING(Title FROM 1), 'x' ) as the root's own record
  // followed by its operands.
  TExpTreeGuard tree(OperatorNode(
      nkBinary, ocEqual, CallNode(nkFunction, fcSubstring, {ColumnNode("Title"), IntegerConstant(1)}),
      StringConstant("x")));
  const std::vector<std::uint8_t> good = SerializedTree(tree.get());
  // The unchanged bytes must read cleanly, or the refusals below would prove nothing.
  ASSERT_EQ(ReadError(good), 0);
  std::size_t rootEnd = 0;
  const TChunks root = SplitRecord(good, rootEnd);
  const std::vector<std::uint8_t> rest(good.begin() + static_cast<std::ptrdiff_t>(rootEnd), good.end());

  struct Case {
    const char* name;
    std::function<void(TChunks&)> change;
  };
  // Rules the reader must enforce. The kind chunk is exactly one byte and the column name at most
  // 255 bytes. The value size lies between 0 and the cap and matches the value chunk. Offsets
  // point past the record and inside the buffer. The argument count is bounded. Kind, code and
  // operand or argument shape agree.
  const Case cases[] = {
      {"kind chunk of 2 bytes", [](TChunks& c) { c[kKind].push_back(0); }},
      {"kind chunk of 0 bytes", [](TChunks& c) { c[kKind].clear(); }},
      {"column name of 256 bytes", [](TChunks& c) { c[kColumn].assign(256, 'n'); }},
      {"negative value size", [](TChunks& c) { c[kValueSizeChunk] = Int32Chunk(-1); }},
      {"value size above the cap",
       [](TChunks& c) {
         c[kValueSizeChunk] = Int32Chunk(kMaxSerializedValueSize + 1);
         c[kValue].assign(kMaxSerializedValueSize + 1, 0);
       }},
      {"value longer than its size", [](TChunks& c) { c[kValue].push_back(1); }},
      {"value shorter than its size", [](TChunks& c) { c[kValueSizeChunk] = Int32Chunk(3); }},
      {"left offset inside the record", [](TChunks& c) { c[kLeft] = Int32Chunk(4); }},
      {"left offset past the end", [](TChunks& c) { c[kLeft] = Int32Chunk(1 << 20); }},
      {"negative right offset", [](TChunks& c) { c[kRight] = Int32Chunk(-8); }},
      {"huge argument count", [](TChunks& c) { c[kCount] = Int32Chunk(0x7FFFFFFF); }},
      {"negative argument count", [](TChunks& c) { c[kCount] = Int32Chunk(-1); }},
      {"arguments without operands' shape",
       [](TChunks& c) { c[kCount] = Int32Chunk(1); c[kArgsOffset] = c[kRight]; }},
      {"unknown kind", [](TChunks& c) { c[kKind] = {7}; }},
      {"unknown operator", [](TChunks& c) { c[kCode] = {12}; }},
      {"binary node without its right operand", [](TChunks& c) { c[kRight] = Int32Chunk(0); }},
      {"unary node with two operands", [](TChunks& c) { c[kKind] = {nkUnary}; c[kCode] = {ocNot}; }},
      {"constant with operands", [](TChunks& c) { c[kKind] = {nkConstant}; }},
      {"function without arguments", [](TChunks& c) { c[kKind] = {nkFunction}; c[kCode] = {fcUpper}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TChunks changed = root;
    c.change(changed);
    std::vector<std::uint8_t> bytes = JoinRecord(changed);
    // Operands stay where the original offsets say when the record keeps
    // its length; cases that change the length are refused before that.
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    EXPECT_EQ(ReadError(bytes), MOLVEX_UNCOMPRESS);
  }

  // Every proper prefix is short of some chunk.
  for (std::size_t n = 1; n < good.size(); ++n) {
    std::vector<std::uint8_t> prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    ASSERT_EQ(ReadError(prefix), MOLVEX_UNCOMPRESS) << n;
  }

  // Argument slots must all be filled: a count without an offset.
  {
    std::size_t end = 0;
    TExpTreeGuard fn(CallNode(nkFunction, fcUpper, {ColumnNode("a")}));
    std::vector<std::uint8_t> bytes = SerializedTree(fn.get());
    TChunks chunks = SplitRecord(bytes, end);
    // The count stays 1 while the offset no longer says where the argument lies.
    chunks[kArgsOffset] = Int32Chunk(0);
    std::vector<std::uint8_t> changed = JoinRecord(chunks);
    changed.insert(changed.end(), bytes.begin() + static_cast<std::ptrdiff_t>(end), bytes.end());
    EXPECT_EQ(ReadError(changed), MOLVEX_UNCOMPRESS);
  }
}

// The first length prefix claims about 2 GiB or more while only 200 bytes exist. The reader must
// refuse without asking for anything near that size, which the hook checks by keeping the largest
// request under 1 MiB.
TEST(ExpressionTreeReader, ChunkClaiming2GBIsRefusedWithoutAllocating) {
  for (std::uint32_t claim : {0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
    std::vector<std::uint8_t> bytes(200, 0);
    std::memcpy(bytes.data(), &claim, 4);
#if defined(__SANITIZE_ADDRESS__)
    gLargestAllocation = 0;
    __sanitizer_install_malloc_and_free_hooks(NoteAllocation, NoteFree);
#endif
    EXPECT_EQ(ReadError(bytes), MOLVEX_UNCOMPRESS) << claim;
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_GT(gLargestAllocation, 0u);  // the hook saw the reader's own allocations
    EXPECT_LT(gLargestAllocation, 1u << 20) << claim;
#endif
  }
}

// A NOT chain built with n levels has n nodes and depth n, so kMaxExpressionTreeDepth levels read
// and one more is refused. With MaxNodes set to 5, the same bound falls between 5 and 6 nodes.
TEST(ExpressionTreeReader, DepthAndNodeLimitsAtTheBoundAndOnePast) {
  auto chain = [](int levels) {
    TExpToken* t = IntegerConstant(1);
    for (int i = 1; i < levels; ++i) t = OperatorNode(nkUnary, ocNot, t);
    TExpTreeGuard g(t);
    return SerializedTree(g.get());
  };
  EXPECT_EQ(ReadError(chain(kMaxExpressionTreeDepth)), 0);
  EXPECT_EQ(ReadError(chain(kMaxExpressionTreeDepth + 1)), MOLVEX_UNCOMPRESS);

  TExpressionTreeLimits small;
  small.MaxNodes = 5;
  EXPECT_EQ(ReadError(chain(5), small), 0);
  EXPECT_EQ(ReadError(chain(6), small), MOLVEX_UNCOMPRESS);
}

// The reader returns the tree's own length and leaves the 10 bytes after it unread.
TEST(ExpressionTreeReader, TrailingBytesAreNotRead) {
  TExpTreeGuard tree(ColumnNode("a"));
  std::vector<std::uint8_t> bytes = SerializedTree(tree.get());
  const auto length = static_cast<std::int32_t>(bytes.size());
  bytes.resize(bytes.size() + 10, 0xFF);
  TExpTreeGuard read;
  EXPECT_EQ(ReadExpressionTree(bytes.data(), bytes.size(), read.Ref()), length);
  EXPECT_TRUE(SameExpression(tree.get(), read.get()));
}

}  // namespace
}  // namespace molvex
