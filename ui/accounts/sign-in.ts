import { backendSignInAuth } from './sign-in-auth';
import { SignInForm } from './sign-in-form.svelte';

/** One form for the page's lifetime: sign-out brings it back exactly as it was left. */
export const signInForm = new SignInForm(backendSignInAuth);
