// Puts the messaging services behind the main screen's navigation state as soon as the
// main screen's modules load (the channel list reads the unread hooks on its first render).
// They live as long as the page; the unread subscription follows the selection.
import { communities } from '../communities/main-screen-state.svelte';
import { startMessaging } from './messaging.svelte';

startMessaging(communities);
