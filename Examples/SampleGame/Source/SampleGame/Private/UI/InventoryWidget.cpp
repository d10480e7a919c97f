// Copyright Example Studio. All Rights Reserved.

#include "InventoryWidget.h"

#define LOCTEXT_NAMESPACE "Inventory"

// Fills Texts the same way in the Inventory namespace, and each map key doubles as the
// localization key.
void UInventoryWidget::BuildTexts()
{
	Texts.Add(TEXT("Title"), LOCTEXT("Title", "Inventory"));
	// With Count 1 this reads "You have 1 item."; with Count 2 it reads "You have 2 items.".
	Texts.Add(TEXT("ItemCount"), LOCTEXT("ItemCount", "You have {Count} {Count}|plural(one=item,other=items)."));
	Texts.Add(TEXT("Equip"), LOCTEXT("Equip", "Equip"));
	Texts.Add(TEXT("Drop"), LOCTEXT("Drop", "Drop"));
	Texts.Add(TEXT("Use"), LOCTEXT("Use", "Use"));
	Texts.Add(TEXT("InventoryFull"), LOCTEXT("InventoryFull", "Your inventory is full."));
	// <Item>...</> is rich-text markup around the inserted name and is stored in the FText as
	// written.
	Texts.Add(TEXT("PickedUp"), LOCTEXT("PickedUp", "{PlayerName} picked up <Item>{ItemName}</>."));
	Texts.Add(TEXT("Weight"), LOCTEXT("Weight", "Weight: {Weight} kg"));
	Texts.Add(TEXT("SellConfirm"), LOCTEXT("SellConfirm", "Sell {ItemName} for {Price} gold?"));
	Texts.Add(TEXT("NotEnoughGold"), LOCTEXT("NotEnoughGold", "Not enough gold! You need {Missing} more."));
}

#undef LOCTEXT_NAMESPACE
