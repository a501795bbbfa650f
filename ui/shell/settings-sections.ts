// The headings of the settings dialog, in order, and the rows each subsystem places under them.
// To add rows: import the row component here and list it under its heading. A heading without
// rows is not shown.
import type { SettingsSection } from '$lib/accounts/SettingsDialog.svelte';
import AppearanceRow from '$lib/accounts/AppearanceRow.svelte';
import SoundsSettingRow from '$lib/messaging/SoundsSettingRow.svelte';
import AudioSettingsRows from '$lib/voice/AudioSettingsRows.svelte';
import OverlaySettingRow from '$lib/voice/OverlaySettingRow.svelte';
import UpdateSettingsRows from '$lib/updates/UpdateSettingsRows.svelte';

export const settingsSections: SettingsSection[] = [
  { heading: 'ÁUDIO', rows: [AudioSettingsRows] },
  { heading: 'OVERLAY', rows: [OverlaySettingRow] },
  { heading: 'SONS', rows: [SoundsSettingRow] },
  { heading: 'APARÊNCIA', rows: [AppearanceRow] },
  { heading: 'ATUALIZAÇÕES', rows: [UpdateSettingsRows] },
];
