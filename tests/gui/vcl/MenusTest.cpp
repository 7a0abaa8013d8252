/*
 * Exercises menus, image lists and pictures as plain objects, with no form shown. The menu tests
 * build small item trees and attach a watcher that turns notifications and clicks into text, so
 * that content and order are compared together. The menu owns the items, and adding them to its
 * tree is a separate step. The last two tests check pixels: cells cut from a strip, and a graphic
 * copied from one picture to another.
 */
#include "gui/vcl/Menus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/vcl/ImgList.h"
#include "gui/vcl/Picture.h"
#include "platform/WinTypes.h"

namespace kw {
namespace {

struct TMenuWatch {
  std::vector<std::string> Events;
  void Changed(TObject*, TMenuItem* source, bool rebuild) {
    // The rebuild flag tells a change that requires the menu to be built anew from one that
    // touches a single item. A notification without a source is logged as "-".
    Events.push_back(std::string(rebuild ? "rebuild " : "change ") + (source ? source->Caption() : "-"));
  }
  void Clicked(TObject* sender) { Events.push_back("click " + static_cast<TMenuItem*>(sender)->Caption()); }
};

TMenuItem* Item(TComponent* owner, const std::string& caption) {
  auto* i = new TMenuItem(owner);
  i->SetCaption(caption);
  return i;
}

TEST(Menus, ATreeTellsItsMenuOfEveryChangeAsAMirrorSource) {
  TPopupMenu menu(nullptr);
  TMenuWatch watch;
  menu.OnChange = MakeEvent<&TMenuWatch::Changed>(&watch);
  // The caption is set before the item joins the tree, so it causes no event; the first one comes
  // from Add.
  TMenuItem* file = Item(&menu, "File");
  menu.Items()->Add(file);
  TMenuItem* open = Item(&menu, "Open");
  file->Add(open);
  // Enabling or disabling is reported as a plain change, but a new caption as a rebuild, and by
  // then the item already carries the new text.
  open->SetEnabled(false);
  open->SetCaption("Open...");
  // The root item (no caption) got File, then File got Open.
  EXPECT_EQ(watch.Events, (std::vector<std::string>{"rebuild ", "rebuild File", "change Open",
                                                   "rebuild Open..."}));
  EXPECT_EQ(open->GetParentMenu(), &menu);
  EXPECT_EQ(open->Parent(), file);
  EXPECT_EQ(menu.Items()->Find("File"), file);
  file->Add(file);  // an item cannot hold itself
  EXPECT_EQ(file->Count(), 1);
}

TEST(Menus, RadioItemsOfAGroupTurnEachOtherOffAndAutoCheckToggles) {
  TPopupMenu menu(nullptr);
  std::vector<TMenuItem*> items;
  for (const char* c : {"a", "b", "c"}) {
    TMenuItem* i = Item(&menu, c);
    i->SetRadioItem(true);
    i->SetGroupIndex(1);
    menu.Items()->Add(i);
    items.push_back(i);
  }
  // All three are radio items of group 1, so checking "c" unchecks "a" without the test doing so.
  items[0]->SetChecked(true);
  items[2]->SetChecked(true);
  EXPECT_FALSE(items[0]->Checked());
  EXPECT_TRUE(items[2]->Checked());
  // This item is never added to the menu's tree; Click works on it all the same.
  TMenuItem* toggle = Item(&menu, "t");
  toggle->AutoCheck = true;
  TMenuWatch watch;
  toggle->OnClick = MakeEvent<&TMenuWatch::Clicked>(&watch);
  toggle->Click();
  EXPECT_TRUE(toggle->Checked());
  toggle->Click();
  EXPECT_FALSE(toggle->Checked());
  toggle->SetEnabled(false);
  toggle->Click();
  EXPECT_EQ(watch.Events.size(), 2u) << "a disabled item takes no click";
}

TEST(Menus, ShortCutsAreTextAndFindTheirItems) {
  EXPECT_EQ(ShortCutToText(ShortCut('S', ssCtrl | ssShift)), "Shift+Ctrl+S");
  // The function keys have consecutive codes, so F1 plus 4 is F5.
  EXPECT_EQ(ShortCutToText(ShortCut(VK_F1 + 4, 0)), "F5");
  EXPECT_EQ(ShortCutToText(ShortCut(VK_DELETE, ssAlt)), "Alt+Del");
  EXPECT_EQ(ShortCutToText(scNone), "");
  uint16_t key = 0;
  TShiftState shift = 0;
  ShortCutToKey(ShortCut('Z', ssCtrl), key, shift);
  EXPECT_EQ(key, 'Z');
  EXPECT_EQ(shift, ssCtrl);

  TMainMenu menu(nullptr);
  TMenuItem* edit = Item(&menu, "Edit");
  TMenuItem* undo = Item(&menu, "Undo");
  undo->SetShortCut(ShortCut('Z', ssCtrl));
  TMenuWatch watch;
  undo->OnClick = MakeEvent<&TMenuWatch::Clicked>(&watch);
  menu.Items()->Add(edit);
  edit->Add(undo);
  // A match does more than answer true: it clicks the item, found here one level down under Edit.
  // The second question lacks Ctrl, matches nothing and clicks nothing, so one event is left.
  EXPECT_TRUE(menu.IsShortCut('Z', ssCtrl));
  EXPECT_FALSE(menu.IsShortCut('Z', 0));
  EXPECT_EQ(watch.Events, (std::vector<std::string>{"click Undo"}));
}

TEST(Menus, APopupMenuTellsOnPopupAndForgetsAFreedComponent) {
  struct TPopupWatch {
    int32_t Popups = 0;
    void Popup(TObject*) { ++Popups; }
  } watch;
  TPopupMenu menu(nullptr);
  menu.OnPopup = MakeEvent<&TPopupWatch::Popup>(&watch);
  menu.Popup(10, 20);
  EXPECT_EQ(watch.Popups, 1);
  EXPECT_EQ(menu.PopupPoint, (TPoint{10, 20}));
  auto* images = new TCustomImageList(nullptr);
  menu.SetImages(images);
  // The menu does not own the list but is told of its end and drops its pointer, so Images() does
  // not return a freed object.
  delete images;
  EXPECT_EQ(menu.Images(), nullptr);
}

TEST(ImageList, AStripIsCutIntoCellsAndDrawnByIndex) {
  TCustomImageList list(nullptr);
  list.SetSize(4, 4);
  // Twelve pixels wide at a cell width of 4 makes three cells: red, green and blue.
  TDIB strip(12, 4, 32);
  strip.FillRect({0, 0, 4, 4}, 0xFFFF0000, 256);
  strip.FillRect({4, 0, 8, 4}, 0xFF00FF00, 256);
  strip.FillRect({8, 0, 12, 4}, 0xFF0000FF, 256);
  EXPECT_EQ(list.Add(strip), 0);
  EXPECT_EQ(list.Count(), 3);
  TDIB target(10, 10, 32);
  // Draws cell 1, the green one, with its corner at (2, 3); the pixel just left of it stays
  // untouched.
  list.DrawTo(target, 2, 3, 1, 256);
  EXPECT_EQ(target.GetPixel(2, 3), 0xFF00FF00u);
  EXPECT_EQ(target.GetPixel(1, 3), 0u);
  TDIB cell;
  EXPECT_TRUE(list.GetBitmap(2, cell));
  EXPECT_EQ(cell.GetPixel(0, 0), 0xFF0000FFu);
  EXPECT_FALSE(list.GetBitmap(3, cell));
  // Add and AddMasked return the index of the first new cell, here 3 after cells 0 to 2.
  EXPECT_EQ(list.AddMasked(strip, 0xFF00FF00), 3);
  EXPECT_EQ(list.Count(), 6);
  // Index 4 is the second cell of the second strip (3 + 1), the green one that the mask makes
  // transparent.
  list.GetBitmap(4, cell);
  EXPECT_EQ(cell.GetPixel(1, 1) >> 24, 0u) << "the mask colour is transparent";
  TDIB tiny(2, 2, 32);
  // A bitmap smaller than one 4 x 4 cell yields no cell, and -1 reports it.
  EXPECT_EQ(list.Add(tiny), -1);
}

TEST(Picture, APictureCopiesItsGraphicAndTellsChanges) {
  struct TWatch {
    int32_t Changes = 0;
    void Change(TObject*) { ++Changes; }
  } watch;
  TPicture a;
  a.OnChange = MakeEvent<&TWatch::Change>(&watch);
  // The reference leads to the picture's own bitmap, so resizing it changes the picture's width as
  // well.
  TDIB& bitmap = a.Bitmap();
  bitmap.SetSizeAndDepth(3, 2, 32);
  bitmap.FillRect({0, 0, 3, 2}, 0xFF123456, 256);
  EXPECT_EQ(a.Width(), 3);
  EXPECT_GE(watch.Changes, 1);
  TPicture b;
  EXPECT_TRUE(b.Assign(&a));
  ASSERT_NE(dynamic_cast<TDIB*>(b.Graphic()), nullptr);
  EXPECT_NE(b.Graphic(), a.Graphic()) << "a copy, not the same graphic";
  EXPECT_EQ(b.Bitmap().GetPixel(2, 1), 0xFF123456u);
  // A file that cannot be loaded throws, while an unknown clipboard format below merely returns
  // false.
  EXPECT_THROW(b.LoadFromFile("/nonexistent/picture.unknownext"), EInvalidGraphic);
  EXPECT_EQ(b.Width(), 3) << "a failed load keeps the picture";
  EXPECT_FALSE(b.LoadFromClipboardFormat(0xFFFF, {1, 2, 3}));
}

}  // namespace
}  // namespace kw
