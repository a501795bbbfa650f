export function signToken(secret: string, claims: Record<string, unknown>): string;
export function accessToken(backend: { jwtSecret: string }, userId: string, options?: { expiresIn?: number }): string;
