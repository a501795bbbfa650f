// A new access token for the same signed-in user (a refresh). The client passes it on to the
// open channels itself; the feeds that follow the session open theirs afresh on it.
import { Emitter } from '../shared/emitter';

export const sessionRenewals = new Emitter<{ renewed: void }>();
